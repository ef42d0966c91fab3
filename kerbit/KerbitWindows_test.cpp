// The Windows back-end against a fake SetupAPI and Kernel32: which interface each open gets, what
// is printed when a system call fails, and that every buffer and device set is given back.
#include "Kerbit.h"
#include "KerbitBackend.h"
#include "KerbitWindowsApi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the Windows back-end, mostly through the public calls, with a table of fakes in place of
// the system functions. A test arranges a FakeSystem, opens names, then checks statuses, captured
// output and what the fakes recorded. The fakes share that one record through the `fake` pointer,
// so SetUp sets it before the table goes in, and TearDown closes leftover contexts before the old
// table returns. Device sets and detail buffers are counted both ways, which lets a search be
// checked for leaks.
const GUID kerbitClass = {
    0x781EF630, 0x72B2, 0x11D2, {0xB8, 0x52, 0x00, 0xC0, 0x4F, 0xAD, 0x51, 0x71}};

HDEVINFO const fakeSet = reinterpret_cast<HDEVINFO>(static_cast<uintptr_t>(0x5e70));

// One device interface of the fake system. Its position in the vector is both its enumeration
// index and the number its handle is made from, so reordering the list changes which handle a test
// must expect.
struct FakeInterface {
    std::string path;
    DWORD enumError = 0;   // not 0: the enumeration fails at this member with this error
    DWORD createError = 0; // not 0: CreateFileA fails with this error
};

struct CreateCall {
    std::string path;
    DWORD access, share, disposition, flags;
    bool security, templateFile;
    bool setStillHeld; // the device set was not destroyed yet
};

// What the fake system holds and what it saw. The API table has no room for user data, so the
// fakes reach it through one pointer.
struct FakeSystem {
    std::vector<FakeInterface> interfaces;
    DWORD classDevsError = 0;    // not 0: no device set, with this error
    DWORD detailError = 0;       // not 0: filling a detail record fails with this error
    DWORD sizeQueryError = 0;    // not 0: the size query reports no size, with this error
    // Counted from 0 over all attempts; the default -1 matches no index, so nothing fails.
    int failingAllocation = -1;  // index of the allocation that fails
    std::vector<uint8_t> answer; // what ReadFile delivers
    bool readFails = false;
    bool readLeavesCount = false; // ReadFile succeeds without touching the count
    bool writeFails = false;

    DWORD lastError = 0;
    int setsObtained = 0;
    int setsDestroyed = 0;
    int allocations = 0;
    int liveBuffers = 0;
    std::vector<DWORD> detailSizes;   // buffer sizes of the filling calls
    std::vector<DWORD> detailCbSizes; // cbSize seen by the filling calls
    std::vector<DWORD> interfaceCbSizes;
    std::vector<CreateCall> creates;
    std::vector<HANDLE> closed;
    std::vector<std::vector<uint8_t>> writes;
    std::vector<DWORD> readLengths;
    // Both flags only go from true to false, so one check at the end covers the calls made since
    // the FakeSystem was created.
    bool ioArgumentsSound = true;
    bool queryArgumentsSound = true;
};

FakeSystem* fake = nullptr;

// Gives 0x100 for index 0, 0x104 for 1 and 0x10C for 3: distinct, and different from null,
// INVALID_HANDLE_VALUE and the 0x7777 of `untouched`, so a test can tell them apart.
HANDLE handleOf(size_t index) {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x100 + 4 * index));
}

HDEVINFO WINAPI fakeGetClassDevs(const GUID* classGuid, PCSTR enumerator, HWND window,
                                 DWORD flags) {
    // 0x12 is DIGCF_PRESENT (0x02) plus DIGCF_DEVICEINTERFACE (0x10); without the first, absent
    // boards would be listed too.
    if (!classGuid || !IsEqualGUID(*classGuid, kerbitClass) || enumerator || window ||
        flags != 0x12) {
        fake->queryArgumentsSound = false;
    }
    if (fake->classDevsError) {
        fake->lastError = fake->classDevsError;
        return reinterpret_cast<HDEVINFO>(INVALID_HANDLE_VALUE);
    }
    ++fake->setsObtained;
    return fakeSet;
}

// Answers one step of the back-end's walk. An enumError member fails with its own code, while an
// index past the end fails with ERROR_NO_MORE_ITEMS, the one code that ends the walk; an arranged
// enumError must therefore be a different code, or later members are never reached.
WINBOOL WINAPI fakeEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                        const GUID* classGuid, DWORD index,
                                        PSP_DEVICE_INTERFACE_DATA data) {
    if (set != fakeSet || device || !classGuid || !IsEqualGUID(*classGuid, kerbitClass)) {
        fake->queryArgumentsSound = false;
    }
    fake->interfaceCbSizes.push_back(data->cbSize);
    if (index >= fake->interfaces.size()) {
        fake->lastError = ERROR_NO_MORE_ITEMS;
        return FALSE;
    }
    if (fake->interfaces[index].enumError) {
        fake->lastError = fake->interfaces[index].enumError;
        return FALSE;
    }
    // Carries the index to fakeGetDetail; the back-end passes the record on without looking at
    // this field.
    data->Reserved = index;
    return TRUE;
}

// Plays both halves of the two-call protocol: with no buffer it reports the size and fails with
// ERROR_INSUFFICIENT_BUFFER, with a buffer it copies the path. Only the second kind is recorded in
// detailSizes and detailCbSizes.
WINBOOL WINAPI fakeGetDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, PDWORD required,
                             PSP_DEVINFO_DATA device) {
    if (set != fakeSet || device) {
        fake->queryArgumentsSound = false;
    }
    const std::string& path = fake->interfaces.at(data->Reserved).path;
    DWORD needed = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1;
    if (!detail) {
        // Leaves `required` alone, so the back-end still has its initial 0, below the smallest
        // record it accepts, and reports this error.
        if (fake->sizeQueryError) {
            fake->lastError = fake->sizeQueryError;
            return FALSE;
        }
        if (required) {
            *required = needed;
        }
        fake->lastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    fake->detailSizes.push_back(size);
    fake->detailCbSizes.push_back(detail->cbSize);
    if (fake->detailError) {
        fake->lastError = fake->detailError;
        return FALSE;
    }
    if (size < needed) {
        fake->lastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    return TRUE;
}

WINBOOL WINAPI fakeDestroy(HDEVINFO set) {
    if (set == fakeSet) {
        ++fake->setsDestroyed;
    }
    return TRUE;
}

// Finds the interface by path and hands out the handle of its position. The call is recorded
// first, so refused opens count too; setStillHeld is true while the two set counters differ.
HANDLE WINAPI fakeCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE templateFile) {
    fake->creates.push_back({path, access, share, disposition, flags, security != nullptr,
                             templateFile != nullptr, fake->setsDestroyed != fake->setsObtained});
    for (size_t i = 0; i < fake->interfaces.size(); ++i) {
        if (fake->interfaces[i].path != path) {
            continue;
        }
        if (fake->interfaces[i].createError) {
            fake->lastError = fake->interfaces[i].createError;
            return INVALID_HANDLE_VALUE;
        }
        return handleOf(i);
    }
    fake->lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
}

WINBOOL WINAPI fakeWriteFile(HANDLE, LPCVOID bytes, DWORD length, LPDWORD written,
                             LPOVERLAPPED overlapped) {
    if (!written || overlapped) {
        fake->ioArgumentsSound = false;
    }
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    fake->writes.emplace_back(begin, begin + length);
    if (fake->writeFails) {
        return FALSE;
    }
    *written = length;
    return TRUE;
}

WINBOOL WINAPI fakeReadFile(HANDLE, LPVOID bytes, DWORD length, LPDWORD got,
                            LPOVERLAPPED overlapped) {
    if (!got || overlapped) {
        fake->ioArgumentsSound = false;
    }
    fake->readLengths.push_back(length);
    if (fake->readFails) {
        return FALSE;
    }
    // With the count untouched the back-end returns the 0 it started from.
    if (fake->readLeavesCount) {
        return TRUE;
    }
    // At most `length` bytes are delivered: a 1-byte answer to a 4-byte read gives 1, the short
    // read the tests look for.
    DWORD count = fake->answer.size() < length ? fake->answer.size() : length;
    std::memcpy(bytes, fake->answer.data(), count);
    *got = count;
    return TRUE;
}

WINBOOL WINAPI fakeCloseHandle(HANDLE handle) {
    fake->closed.push_back(handle);
    return TRUE;
}

DWORD WINAPI fakeGetLastError() {
    return fake->lastError;
}

void* fakeAllocate(size_t size) {
    // The old counter value is the index compared, and it goes up even for a refused allocation:
    // with failingAllocation 0 the first one fails and a second would succeed.
    if (fake->allocations++ == fake->failingAllocation) {
        return nullptr;
    }
    ++fake->liveBuffers;
    return std::malloc(size);
}

void fakeRelease(void* block) {
    if (block) {
        --fake->liveBuffers;
    }
    std::free(block);
}

const KerbitWindowsApi fakeApi = {
    fakeGetClassDevs, fakeEnumDeviceInterfaces,
    fakeGetDetail,    fakeDestroy,
    fakeCreateFile,   fakeWriteFile,
    fakeReadFile,     fakeCloseHandle,
    fakeGetLastError, fakeAllocate,
    fakeRelease,
};

// Put in a handle before an open, so that a failure that zeroes it and one that leaves it alone
// look different.
KerbitHandle const untouched = reinterpret_cast<KerbitHandle>(static_cast<uintptr_t>(0x7777));

// Gives each test its own FakeSystem behind the fake table; the previous table is put back
// afterwards because the back-end's table pointer outlives the test.
class KerbitWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake = &system;
        kerbitInstallBackend(nullptr);
        previousApi = kerbitInstallWindowsApi(&fakeApi);
    }

    void TearDown() override {
        // Contexts stay in a global list, so leftovers would reach the next test. Closing goes
        // through the installed table and `fake`, hence before both are reset; a name opened twice
        // takes two passes.
        while (KerbitContextFirst) {
            kerbitClose(KerbitContextFirst->handle);
        }
        kerbitInstallWindowsApi(previousApi);
        fake = nullptr;
    }

    // Opens `name` and returns what was printed on standard output meanwhile.
    std::string open(const char* name, KerbitHandle* handle, int* status) {
        ::testing::internal::CaptureStdout();
        *status = kerbitOpen(handle, name);
        return ::testing::internal::GetCapturedStdout();
    }

    // The search leaves no buffer and no device set behind, whatever happened.
    void expectEverythingGivenBack() {
        EXPECT_EQ(system.liveBuffers, 0);
        EXPECT_EQ(system.setsDestroyed, system.setsObtained);
    }

    FakeSystem system;
    const KerbitWindowsApi* previousApi = nullptr;
};

struct FailedSearch {
    const char* situation;
    std::function<void(FakeSystem&)> arrange;
    int status;
    std::string printed;
    bool handleZeroed; // otherwise the handle output is left as it was
    size_t creates;
};

// Runs the failures one after another in a single fixture, which works because none leaves a
// context behind. The codes are printed in hex: ERROR_GEN_FAILURE, 31, shows as 1f, and
// ERROR_INVALID_USER_BUFFER, 1784, as 6f8.
TEST_F(KerbitWindowsTest, FailedSearchesPrintTheirMessageAndCreateNothing) {
    const std::vector<FailedSearch> cases = {
        {"no interface of the class", [](FakeSystem&) {}, KERBIT_OPEN_FAILED, "", true, 0},
        {"no device set",
         [](FakeSystem& s) {
             s.interfaces = {{"\\\\?\\usb#kerbit#1"}};
             s.classDevsError = ERROR_ACCESS_DENIED;
         },
         KERBIT_IO_FAILED, "SetupDiGetClassDevs - failed: (5)\n", false, 0},
        {"no memory for the detail buffer",
         [](FakeSystem& s) {
             s.interfaces = {{"\\\\?\\usb#kerbit#1"}};
             s.failingAllocation = 0;
         },
         KERBIT_IO_FAILED, "malloc - failed\n", false, 0},
        {"detail record unreadable",
         [](FakeSystem& s) {
             s.interfaces = {{"\\\\?\\usb#kerbit#1"}};
             s.detailError = ERROR_GEN_FAILURE;
         },
         KERBIT_IO_FAILED, "SetupDiGetDeviceInterfaceDetail - failed (1f)\n", false, 0},
        {"no size reported for the detail record",
         [](FakeSystem& s) {
             s.interfaces = {{"\\\\?\\usb#kerbit#1"}};
             s.sizeQueryError = ERROR_INVALID_USER_BUFFER;
         },
         KERBIT_IO_FAILED, "SetupDiGetDeviceInterfaceDetail - failed (6f8)\n", false, 0},
        {"interface held by another program, the next one not tried",
         [](FakeSystem& s) {
             // The members are path, enumError, createError. Only the open of the first interface
             // fails, with 32, printed as 20; the second is free, yet the back-end stops, so one
             // create is expected.
             s.interfaces = {{"\\\\?\\usb#kerbit#1", 0, ERROR_SHARING_VIOLATION},
                             {"\\\\?\\usb#kerbit#2"}};
         },
         KERBIT_OPEN_FAILED, "CreateFile - failed: 20", false, 1},
    };
    for (const FailedSearch& c : cases) {
        SCOPED_TRACE(c.situation);
        // Assigned in place: `fake` keeps pointing to the same object, and counters and flags
        // start afresh.
        system = FakeSystem{};
        c.arrange(system);
        KerbitHandle handle = untouched;
        int status = -1;
        std::string printed = open("Kerbit0", &handle, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(handle, c.handleZeroed ? nullptr : untouched);
        EXPECT_EQ(system.creates.size(), c.creates);
        EXPECT_EQ(KerbitContextFirst, nullptr);
        EXPECT_TRUE(system.closed.empty());
        EXPECT_TRUE(system.queryArgumentsSound);
        expectEverythingGivenBack();
    }
}

// The digits in the names play no part: each new name gets the first interface no context holds.
// The third open finds both in use, which gives a null handle and prints nothing.
TEST_F(KerbitWindowsTest, NamesTakeTheInterfacesInEnumerationOrder) {
    system.interfaces = {{"\\\\?\\usb#kerbit#a"}, {"\\\\?\\usb#kerbit#b"}};
    KerbitHandle first = untouched, second = untouched, third = untouched;
    int status = -1;
    EXPECT_EQ(open("Kerbit0", &first, &status), "");
    EXPECT_EQ(status, KERBIT_OK);
    EXPECT_EQ(first, handleOf(0));
    EXPECT_EQ(open("Kerbit1", &second, &status), "");
    EXPECT_EQ(status, KERBIT_OK);
    EXPECT_EQ(second, handleOf(1));
    EXPECT_EQ(open("Kerbit2", &third, &status), "");
    EXPECT_EQ(status, KERBIT_OPEN_FAILED);
    EXPECT_EQ(third, nullptr);

    ASSERT_NE(kerbitGetDeviceInformation(first), nullptr);
    EXPECT_STREQ(kerbitGetDeviceInformation(first)->path, "\\\\?\\usb#kerbit#a");
    EXPECT_STREQ(kerbitGetDeviceInformation(second)->path, "\\\\?\\usb#kerbit#b");
    ASSERT_EQ(system.creates.size(), 2u);
    for (const CreateCall& call : system.creates) {
        EXPECT_EQ(call.access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
        EXPECT_EQ(call.share, 0u); // exclusive
        EXPECT_EQ(call.disposition, static_cast<DWORD>(OPEN_EXISTING));
        EXPECT_EQ(call.flags, 0u);
        EXPECT_FALSE(call.security);
        EXPECT_FALSE(call.templateFile);
        EXPECT_FALSE(call.setStillHeld) << "the device set lives only for the search";
    }
    EXPECT_TRUE(system.queryArgumentsSound);
    expectEverythingGivenBack();

    EXPECT_EQ(kerbitClose(first), KERBIT_OK);
    // Only the first handle is in the list; the second context is still open and is left to
    // TearDown.
    EXPECT_EQ(system.closed, std::vector<HANDLE>{handleOf(0)});
}

// The free interface is found by comparing paths with those of the open contexts, so a gap left by
// a close is filled before `c` is reached.
TEST_F(KerbitWindowsTest, InterfacesInUseAreSkippedByPath) {
    system.interfaces = {{"\\\\?\\usb#kerbit#a"}, {"\\\\?\\usb#kerbit#b"}, {"\\\\?\\usb#kerbit#c"}};
    KerbitHandle a = nullptr, b = nullptr, again = nullptr;
    int status = -1;
    open("Kerbit0", &a, &status);
    open("Kerbit1", &b, &status);
    ASSERT_EQ(b, handleOf(1));
    ASSERT_EQ(kerbitClose(a), KERBIT_OK);
    // Freed again, so the first interface is the first free one.
    EXPECT_EQ(open("Kerbit2", &again, &status), "");
    EXPECT_EQ(status, KERBIT_OK);
    EXPECT_EQ(again, handleOf(0));
    // Every in-use interface looked at was opened no second time.
    EXPECT_EQ(system.creates.size(), 3u);
    expectEverythingGivenBack();
}

// For Kerbit1 the walk passes index 0 in use, index 1 unreadable and stops at 2. For Kerbit2 it
// also finds 2 in use, and index 3 ends it with ERROR_NO_MORE_ITEMS. Nothing is printed for the
// skipped member.
TEST_F(KerbitWindowsTest, AnEnumerationErrorSkipsOnlyItsIndex) {
    system.interfaces = {{"\\\\?\\usb#kerbit#a"},
                         {"\\\\?\\usb#kerbit#b", ERROR_INVALID_DATA},
                         {"\\\\?\\usb#kerbit#c"}};
    KerbitHandle first = nullptr, second = nullptr, third = untouched;
    int status = -1;
    EXPECT_EQ(open("Kerbit0", &first, &status), "");
    EXPECT_EQ(first, handleOf(0));
    EXPECT_EQ(open("Kerbit1", &second, &status), "");
    EXPECT_EQ(status, KERBIT_OK);
    EXPECT_EQ(second, handleOf(2));
    EXPECT_EQ(open("Kerbit2", &third, &status), "");
    EXPECT_EQ(status, KERBIT_OPEN_FAILED);
    EXPECT_EQ(third, nullptr);
    expectEverythingGivenBack();
}

TEST_F(KerbitWindowsTest, RecordsCarryTheSizesSetupApiExpects) {
    system.interfaces = {{"\\\\?\\usb#vid_0547&pid_1002#5&1234#{781ef630-72b2-11d2-b852-"
                          "00c04fad5171}"}};
    KerbitHandle handle = nullptr;
    int status = -1;
    open("Kerbit0", &handle, &status);
    ASSERT_EQ(status, KERBIT_OK);
    // cbSize 4, GUID 16, flags 4 and a pointer-sized Reserved: 28 bytes on 32-bit, 32 on 64-bit.
    const DWORD interfaceSize = sizeof(void*) == 4 ? 28 : 32;
    // A 4-byte cbSize and one path character: 5 bytes packed on 32-bit, rounded up to 8 on 64-bit.
    const DWORD detailSize = sizeof(void*) == 4 ? 5 : 8;
    for (DWORD cbSize : system.interfaceCbSizes) {
        EXPECT_EQ(cbSize, interfaceSize);
    }
    ASSERT_EQ(system.detailCbSizes.size(), 1u);
    EXPECT_EQ(system.detailCbSizes[0], detailSize);
    // Exactly the size reported, not a fixed maximum.
    EXPECT_EQ(system.detailSizes[0], offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) +
                                         system.interfaces[0].path.size() + 1);
}

// Sets row, column and inputs through the common part and fetches the output. The packets are
// compared whole and in order, with the stored bytes behind their lead byte: row 8 as {0x00, 8},
// column 9 as {0x10, 9}, the inputs behind 0x20.
TEST_F(KerbitWindowsTest, TheExchangeGoesThroughWriteFileAndReadFile) {
    system.interfaces = {{"\\\\?\\usb#kerbit#a"}};
    system.answer = {0x03, 0x01, 0x07};
    KerbitHandle handle = nullptr;
    int status = -1;
    open("Kerbit0", &handle, &status);
    ASSERT_EQ(status, KERBIT_OK);
    const uint8_t row = 8, column = 9, inputs[] = {0, 1, 2};
    kerbitSetRow(handle, 0x00, &row, 1);
    kerbitSetColumn(handle, 0x00, &column, 1);
    kerbitSetInput(handle, 0x00, inputs, 3);
    uint8_t result[3] = {};
    uint32_t count = 0;
    EXPECT_EQ(kerbitGetOutput(handle, 0x00, result, sizeof result, &count), KERBIT_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::vector<uint8_t>(result, result + 3), system.answer);
    const std::vector<std::vector<uint8_t>> packets = {
        {0x30}, {0x60}, {0x00, 8}, {0x10, 9}, {0x20, 0, 1, 2}};
    EXPECT_EQ(system.writes, packets);
    EXPECT_EQ(system.readLengths, std::vector<DWORD>{3});
    EXPECT_TRUE(system.ioArgumentsSound);
}

struct DeviceIo {
    const char* situation;
    std::function<void(FakeSystem&)> arrange;
    int writeResult;
    int64_t readResult;
};

// Calls the back-end table directly, so no context and no search are needed and any handle value
// will do; the fakes take the handle without looking at it.
TEST_F(KerbitWindowsTest, WriteAndReadReportWhatTheCallsReport) {
    const std::vector<DeviceIo> cases = {
        {"both succeed",
         [](FakeSystem& s) {
             s.answer = {1, 2, 3, 4};
         },
         0, 4},
        {"short answer", [](FakeSystem& s) { s.answer = {1}; }, 0, 1},
        {"calls fail",
         [](FakeSystem& s) {
             s.writeFails = true;
             s.readFails = true;
         },
         -1, -1},
        {"read succeeds and leaves its count", [](FakeSystem& s) { s.readLeavesCount = true; }, 0,
         0},
    };
    for (const DeviceIo& c : cases) {
        SCOPED_TRACE(c.situation);
        system = FakeSystem{};
        c.arrange(system);
        const uint8_t packet[] = {0x20, 1, 2, 3, 4};
        uint8_t bytes[4] = {};
        EXPECT_EQ(kerbitPlatformBackend.writePacket(handleOf(0), packet, sizeof packet),
                  c.writeResult);
        EXPECT_EQ(kerbitPlatformBackend.readBytes(handleOf(0), bytes, sizeof bytes), c.readResult);
        EXPECT_EQ(system.readLengths, std::vector<DWORD>{4});
        EXPECT_TRUE(system.ioArgumentsSound);
    }
    kerbitPlatformBackend.closeDevice(handleOf(3));
    EXPECT_EQ(system.closed, std::vector<HANDLE>{handleOf(3)});
}

} // namespace
