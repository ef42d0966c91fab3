// The Linux back-end's own file calls, on ordinary files and socket pairs. Searching real
// device nodes is tested end to end against virtual boards.
#include "KerbitBackend.h"
#include "KerbitLinux.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool isOpen(int descriptor) {
    return fcntl(descriptor, F_GETFD) != -1;
}

// A scratch file that is removed again.
class ScratchFile {
  public:
    ScratchFile() {
        char name[] = "/tmp/kerbit-linux-test-XXXXXX";
        const int descriptor = mkstemp(name);
        EXPECT_GE(descriptor, 0);
        close(descriptor);
        path_ = name;
    }
    ~ScratchFile() { unlink(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

  private:
    std::string path_;
};

TEST(KerbitLinuxOpenNode, OpensReadWriteWithNoOtherFlag) {
    ScratchFile file;
    const int descriptor = kerbitLinuxOpenNode(file.path());
    ASSERT_GE(descriptor, 1);
    const int flags = fcntl(descriptor, F_GETFL);
    EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
    EXPECT_EQ(flags & (O_NONBLOCK | O_APPEND | O_SYNC), 0);
    EXPECT_EQ(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
    close(descriptor);
}

TEST(KerbitLinuxOpenNode, AFailedOpenGivesMinus1) {
    EXPECT_EQ(kerbitLinuxOpenNode("/nonexistent/kerbit0"), -1);
}

// A process that closed its standard input gets descriptor 0 from open; no device is ever found
// under handle 0, so the descriptor moves up and 0 is free again.
TEST(KerbitLinuxOpenNode, Descriptor0IsMovedUp) {
    const int savedInput = dup(0);
    ASSERT_GE(savedInput, 0);
    close(0);
    const int descriptor = kerbitLinuxOpenNode("/dev/null");
    const bool zeroOpen = isOpen(0);
    dup2(savedInput, 0);
    close(savedInput);

    ASSERT_GE(descriptor, 1);
    EXPECT_FALSE(zeroOpen) << "descriptor 0 must not stay in use";
    EXPECT_EQ(write(descriptor, "x", 1), 1) << "the moved descriptor still writes";
    close(descriptor);
}

class KerbitLinuxBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        // One write is one message, as the device driver keeps packets apart.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    }
    void TearDown() override {
        for (int end : ends) {
            if (isOpen(end)) {
                close(end);
            }
        }
    }
    int ends[2] = {-1, -1};
    const KerbitBackend& backend = kerbitPlatformBackend;
};

TEST_F(KerbitLinuxBackend, WritesOnePacketPerCall) {
    const uint8_t packet[] = {0x20, 0x01, 0x02};
    EXPECT_EQ(backend.writePacket(ends[0], packet, sizeof packet), 0);
    uint8_t received[8];
    EXPECT_EQ(read(ends[1], received, sizeof received), 3);
    EXPECT_EQ(received[2], 0x02);
    EXPECT_EQ(backend.writePacket(-1, packet, sizeof packet), -1);
}

TEST_F(KerbitLinuxBackend, ReadsReportWhatArrived) {
    const uint8_t answer[] = {1, 2, 3, 4};
    uint8_t bytes[4] = {};
    ASSERT_EQ(write(ends[1], answer, 4), 4);
    EXPECT_EQ(backend.readBytes(ends[0], bytes, 4), 4);
    EXPECT_EQ(bytes[3], 4);
    ASSERT_EQ(write(ends[1], answer, 3), 3);
    EXPECT_EQ(backend.readBytes(ends[0], bytes, 4), 3) << "a short answer stays short";
    EXPECT_EQ(backend.readBytes(ends[0], bytes, 0), 0);
    EXPECT_EQ(backend.readBytes(-1, bytes, 4), -1);
}

TEST_F(KerbitLinuxBackend, CloseClosesTheDescriptor) {
    backend.closeDevice(ends[0]);
    EXPECT_FALSE(isOpen(ends[0]));
}

} // namespace
