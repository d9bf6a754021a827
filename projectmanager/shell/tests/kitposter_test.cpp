// The shell's events on the kit's loop: events posted from another thread run on the main thread in
// order, and a detached child is waited for by the loop once it has ended.
#include "projectmanager/shell/kitposter.h"

#include "platform/kitui/tests/fixture.h"

#include <chrono>
#include <thread>
#include <signal.h>

namespace pwb {
namespace {

class KitPoster : public kitui::KitTest {
  protected:
    void SetUp() override {
        kitui::KitTest::SetUp();
        StartWith("");
    }
    // Runs the loop until done holds (false after 10 s).
    bool RunUntil(const std::function<bool()> &done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            if (!app->Loop().ProcessPending())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    }
};

class Recorder : public shellEvent {
  public:
    Recorder(std::vector<int> &seen, int n) : seen_(seen), n_(n) {}
    void Handle() override { seen_.push_back(n_); }

  private:
    std::vector<int> &seen_;
    int n_;
};

TEST_F(KitPoster, EventsFromAnotherThreadRunInOrderOnTheMainThread) {
    kitEventPoster poster(app->Loop());
    std::vector<int> seen;
    std::thread other([&] {
        for (int i = 0; i < 100; ++i)
            poster.PostAtInterrupt(std::make_unique<Recorder>(seen, i));
    });
    other.join();
    poster.Post(std::make_unique<Recorder>(seen, 100));
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 101; }));
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST_F(KitPoster, AKeptChildIsWaitedForByTheLoop) {
    kitEventPoster poster(app->Loop());
    ChildProcess child = ChildProcess::Start({"true"}, ChildStreams{});
    ASSERT_TRUE(child.IsValid());
    pid_t pid = child.Id();
    poster.KeepChild(std::move(child));
    EXPECT_EQ(poster.KeptChildren(), 1u);
    ASSERT_TRUE(RunUntil([&] { return poster.KeptChildren() == 0; }));
    EXPECT_EQ(::kill(pid, 0), -1) << "reaped, not a zombie";
}

} // namespace
} // namespace pwb
