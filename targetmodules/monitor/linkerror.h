// The error record of every transport object and message buffer: a code and a one-line text.
#pragma once

// The codes the transport classes record.
enum LinkErrorCode : int {
    kLinkNoError = 0,
    kLinkIoFailed = -1,     // a device read or write failed or timed out
    kLinkNoStorage = -2,    // no storage or no component
    kLinkCrcError = -3,     // a received frame failed its CRC check
    kLinkNoRoom = -4,       // an item does not fit in, or runs past the end of, a message
    kLinkTooLarge = -5,     // a received message is larger than the space given for it
    kLinkNoSocket = -6,     // no socket
    kLinkNoData = -7,       // no data available (a read without waiting)
    kLinkUnknownHost = -8,  // host name not found
    kLinkOpenFailed = -9,   // the device or the boot connection did not open
    kLinkUnitError = -10,   // the interface unit reports an error or is not ready
    kLinkClosed = -11,      // connection closed; or the running boot image did not terminate
    kLinkLoadFailed = -12,  // loading the boot image failed
    kLinkAlreadyOpen = -13, // device link already open
    kLinkNotOpen = -14,     // device link not open
};

class LinkError {
  public:
    static constexpr int kTextSize = 128;

    virtual ~LinkError() = default;
    virtual int GetErrorCode() const { return code_; }
    virtual const char *GetErrorText() const { return text_; }

    // Stores the code and at most 127 characters of the text (empty without one).
    void SetError(int code, const char *text = nullptr);
    // Takes over another object's code (its text stays there).
    void TakeError(const LinkError &other) { SetError(other.GetErrorCode()); }

  private:
    int code_ = 0;
    char text_[kTextSize] = {};
};
