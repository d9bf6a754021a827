// The monitor of the Ethernet and USB units behind CRC frames: whole messages taken from what the
// host sent, answered by the unit engine, the answers framed again.
#pragma once

#include "tests/tools/unitemu/unitengine.h"

#include <vector>

// Answers every whole message at the front of input (frames up to one marked last) and removes it;
// appends the framed answers to out, and with announce the debug-unit messages the engine sends
// unasked. A damaged message is dropped unanswered.
void AnswerCrcMessages(Bytes &input, UnitEngine &engine, Bytes *out, bool announce);
// The messages, each in CRC frames.
Bytes CrcFrames(const std::vector<Bytes> &messages);
