#include "core/current.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace ksound {

namespace {

// Device pointers are only compared here, never called.
IDirectSound* FakeDevice(int& tag) { return reinterpret_cast<IDirectSound*>(&tag); }

class CurrentContextTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ForgetContext(&first);
    ForgetContext(&second);
    EXPECT_EQ(CurrentHostFileSystem(), nullptr);
    EXPECT_EQ(CurrentDirectSound(), nullptr);
  }

  MemoryFileSystem firstFiles, secondFiles;
  int firstTag = 0, secondTag = 0;
  SoundContext first{&firstFiles, FakeDevice(firstTag)};
  SoundContext second{&secondFiles, FakeDevice(secondTag)};
};

TEST_F(CurrentContextTest, IsReadWhereItIsSoItsOwnersChangesAreCurrentAtOnce) {
  EXPECT_EQ(CurrentHostFileSystem(), nullptr);
  EXPECT_EQ(CurrentDirectSound(), nullptr);
  MakeContextCurrent(&first);
  EXPECT_EQ(CurrentHostFileSystem(), &firstFiles);
  EXPECT_EQ(CurrentDirectSound(), FakeDevice(firstTag));
  // A second Init of the owner: new files, a device lost.
  first.hostFileSystem = &secondFiles;
  first.directSound = nullptr;
  EXPECT_EQ(CurrentHostFileSystem(), &secondFiles);
  EXPECT_EQ(CurrentDirectSound(), nullptr);
  MakeContextCurrent(&second);
  EXPECT_EQ(CurrentDirectSound(), FakeDevice(secondTag)) << "the most recent one is current";
}

// A construction makes its device current before its creation makes the
// whole context current; a construction that fails is destroyed in between.
TEST_F(CurrentContextTest, AFailedConstructionLeavesNoDeviceAndTheFilesAsTheyWere) {
  MakeContextCurrent(&first);
  MakeDeviceCurrent(&second);
  EXPECT_EQ(CurrentHostFileSystem(), &firstFiles);
  EXPECT_EQ(CurrentDirectSound(), FakeDevice(secondTag));
  ForgetContext(&second);
  EXPECT_EQ(CurrentHostFileSystem(), &firstFiles);
  EXPECT_EQ(CurrentDirectSound(), nullptr);
}

// The first sound system destroyed after a second was created changes
// nothing; the current one destroyed leaves none, for a controller that
// outlives it.
TEST_F(CurrentContextTest, ForgettingOnlyClearsWhatNamesTheContext) {
  MakeContextCurrent(&first);
  MakeContextCurrent(&second);
  ForgetContext(&first);
  EXPECT_EQ(CurrentHostFileSystem(), &secondFiles);
  EXPECT_EQ(CurrentDirectSound(), FakeDevice(secondTag));
  ForgetContext(&second);
  EXPECT_EQ(CurrentHostFileSystem(), nullptr);
  EXPECT_EQ(CurrentDirectSound(), nullptr);
}

}  // namespace

}  // namespace ksound
