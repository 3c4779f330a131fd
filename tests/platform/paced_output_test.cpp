// The null and WAV outputs' pacing thread and the sink it hands periods to:
// the thread is stopped before the sink is closed, and before any part of it
// is destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/portable/outputs/paced_output.h"
#include "platform_fixture.h"

namespace platform_test {
namespace {

using ksound_portable::Mixer;
using ksound_portable::PacedOutput;
using ksound_portable::PeriodSink;

// What a sink saw, kept apart from it so that it can be read after the sink
// is gone.
struct SinkRecord {
  std::atomic<int> delivered{0};
  std::atomic<int> closes{0};  // since the last Open
  std::atomic<bool> delivering{false};
  std::atomic<bool> closed{false};
  std::atomic<bool> destroyed{false};
  // Periods handed over while the sink was closed or being destroyed.
  std::atomic<int> late{0};
  std::atomic<bool> closedWhileDelivering{false};
  std::atomic<bool> destroyedWhileDelivering{false};
};

class RecordingSink final : public PeriodSink {
 public:
  explicit RecordingSink(std::shared_ptr<SinkRecord> record) : record(std::move(record)) {}

  ~RecordingSink() override {
    if (record->delivering.load()) record->destroyedWhileDelivering.store(true);
    record->destroyed.store(true);
    // A pacing thread still running would deliver again in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * PacedOutput::kPeriodMilliseconds));
    if (record->delivering.load()) record->destroyedWhileDelivering.store(true);
  }

  bool Open(uint32_t, std::string&) override {
    record->closed.store(false);
    record->closes.store(0);
    return true;
  }

  void Deliver(const int16_t*, uint32_t) override {
    if (record->closed.load() || record->destroyed.load()) record->late.fetch_add(1);
    record->delivering.store(true);
    // Long enough for a stop that does not wait for the thread to land inside.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    record->delivered.fetch_add(1);
    record->delivering.store(false);
  }

  void Close() override {
    if (record->delivering.load()) record->closedWhileDelivering.store(true);
    record->closed.store(true);
    record->closes.fetch_add(1);
  }

 private:
  const std::shared_ptr<SinkRecord> record;
};

class PacedOutputTest : public ::testing::Test {
 protected:
  const uint32_t rate = 22050;
  const std::shared_ptr<Mixer> mixer = std::make_shared<Mixer>(rate);
  const std::shared_ptr<SinkRecord> record = std::make_shared<SinkRecord>();

  std::unique_ptr<PacedOutput> StartedOutput() {
    auto output = std::make_unique<PacedOutput>(mixer, std::make_unique<RecordingSink>(record));
    std::string reason;
    EXPECT_TRUE(output->Open(rate, reason)) << reason;
    output->Start();
    return output;
  }

  // True once the sink has had periods periods (within a few seconds).
  bool DeliveredAtLeast(int periods) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (record->delivered.load() < periods) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  void ExpectNoMorePeriods() const {
    const int before = record->delivered.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * PacedOutput::kPeriodMilliseconds));
    EXPECT_EQ(record->delivered.load(), before) << "the thread still delivers";
  }
};

TEST_F(PacedOutputTest, DestroyingARunningOutputStopsItsThreadBeforeTheSinkGoes) {
  std::unique_ptr<PacedOutput> output = StartedOutput();
  ASSERT_TRUE(DeliveredAtLeast(5));
  output.reset();
  EXPECT_TRUE(record->destroyed.load());
  EXPECT_EQ(record->closes.load(), 1) << "closed once, on the way out";
  EXPECT_FALSE(record->closedWhileDelivering.load());
  EXPECT_FALSE(record->destroyedWhileDelivering.load());
  EXPECT_EQ(record->late.load(), 0);
  ExpectNoMorePeriods();
}

TEST_F(PacedOutputTest, StopReturnsAfterTheLastPeriodAndThenClosesTheSink) {
  std::unique_ptr<PacedOutput> output = StartedOutput();
  ASSERT_TRUE(DeliveredAtLeast(5));
  output->Stop();
  EXPECT_EQ(record->closes.load(), 1);
  EXPECT_FALSE(record->closedWhileDelivering.load());
  EXPECT_FALSE(record->destroyed.load()) << "the output keeps its sink";
  ExpectNoMorePeriods();

  // Opened and started again, it delivers again; stopped twice, nothing breaks.
  std::string reason;
  ASSERT_TRUE(output->Open(rate, reason));
  output->Start();
  const int before = record->delivered.load();
  ASSERT_TRUE(DeliveredAtLeast(before + 3));
  output->Stop();
  output->Stop();
  output.reset();
  EXPECT_EQ(record->late.load(), 0);
  EXPECT_FALSE(record->destroyedWhileDelivering.load());
}

}  // namespace
}  // namespace platform_test
