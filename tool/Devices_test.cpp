/*
 * Runs enumeration, listing and selection against a fake board library that is given device paths
 * and records which handles are closed. Most checks work out the expected names, handles and
 * closes from the number of paths. The fixture resets the option state around each test and then
 * checks that no device is still open, so a test's lists must be released, or go out of scope, by
 * the end of its body.
 */
#include "Devices.h"

#include "ConsoleCapture.h"
#include "ConsoleLog.h"
#include "FakeKerbitDevice.h"
#include "Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> paths(size_t count) {
    // Numbers run from 0 without a gap, as enumeration expects: a count of 3 gives /dev/kerbit0 to
    // /dev/kerbit2.
    std::vector<std::string> result;
    for (size_t i = 0; i < count; ++i)
        result.push_back("/dev/kerbit" + std::to_string(i));
    return result;
}

std::vector<std::string> names(const DeviceEntry* first) {
    std::vector<std::string> result;
    // An entry without device information appears as "(closed)", so a board that is listed but not
    // open fails the comparison.
    for (const DeviceEntry* entry = first; entry != nullptr; entry = entry->next)
        result.push_back(entry->deviceInfo != nullptr ? entry->deviceInfo->name : "(closed)");
    return result;
}

class DevicesTest : public testing::Test {
  protected:
    void SetUp() override { resetOptionState(); }
    void TearDown() override {
        resetOptionState();
        EXPECT_EQ(KerbitContextFirst, nullptr) << "a device was left open";
    }
};

TEST_F(DevicesTest, EnumerationNamesEveryDeviceInSearchOrder) {
    // Covers an empty list, a head alone and a chain with links.
    for (const size_t present : {0u, 1u, 3u}) {
        SCOPED_TRACE(present);
        FakeKerbitDevice fake(paths(present));
        DeviceList devices = enumerateDevices();
        std::vector<std::string> expected;
        for (size_t i = 0; i < present; ++i)
            expected.push_back("Kerbit" + std::to_string(i));
        EXPECT_EQ(names(devices.get()), expected);
        size_t i = 0;
        // Walks the chain and the fake's handles in step, which catches handles stored in the
        // wrong entry even when the names are right.
        for (const DeviceEntry* entry = devices.get(); entry != nullptr; entry = entry->next)
            EXPECT_EQ(entry->handle, FakeKerbitDevice::handleOf(i++));
        releaseDevices(devices);
        EXPECT_EQ(fake.closes().size(), present);
    }
}

TEST_F(DevicesTest, EnumerationStopsAtAHundredNames) {
    // One board more than maxDevices, so the loop's limit has to end the list and not a name that
    // fails to open.
    FakeKerbitDevice fake(paths(101));
    // Declared after the fake and so destroyed before it: if the assertion below ends the test
    // early, the boards are closed while the fake still exists.
    DeviceList devices = enumerateDevices();
    const std::vector<std::string> found = names(devices.get());
    ASSERT_EQ(found.size(), 100u);
    EXPECT_EQ(found.back(), "Kerbit99");
    releaseDevices(devices);
}

TEST_F(DevicesTest, ListingPrintsNamesDirectlyOrTheNoDeviceMessage) {
    {
        FakeKerbitDevice fake(paths(0));
        const CapturedConsole console = captureConsole([] {
            DeviceList devices = enumerateDevices();
            printDeviceList(devices.get());
        });
        EXPECT_EQ(console.out, "");
        EXPECT_EQ(console.err,
                  "No Kerbit devices found. Check cables, software installation, hardware, etc\n");
    }
    // The names bypass logPrint, so a threshold of 1 must give the same output as 0.
    for (const int threshold : {0, 1}) {
        SCOPED_TRACE(threshold);
        FakeKerbitDevice fake(paths(2));
        verbosityThreshold = threshold;
        const CapturedConsole console = captureConsole([] {
            DeviceList devices = enumerateDevices();
            printDeviceList(devices.get());
            releaseDevices(devices);
        });
        EXPECT_EQ(console.out, "Kerbit0\nKerbit1\n");
        EXPECT_EQ(console.err, "");
    }
    // Under -quiet the no-device message is informative text and goes.
    FakeKerbitDevice fake(paths(0));
    verbosityThreshold = 1;
    EXPECT_EQ(captureConsole([] { printDeviceList(nullptr); }).err, "");
}

struct SelectCase {
    const char* name; // null: no -device
    int chosen;       // index of the chosen device, -1 for none
};

// With three boards present, the matching names cover the head, the middle and the tail of the
// chain.
const SelectCase selectCases[] = {
    {nullptr, 0},    {"Kerbit0", 0},  {"Kerbit1", 1},
    {"Kerbit2", 2},  {"kerbit1", -1}, // names match case-sensitively
    {"Kerbit7", -1}, {"", -1},
};

TEST_F(DevicesTest, SelectionKeepsTheChosenDeviceAndClosesEveryOther) {
    for (const SelectCase& c : selectCases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(none)");
        FakeKerbitDevice fake(paths(3));
        DeviceList devices = enumerateDevices();
        const DeviceEntry* chosen = selectDevice(devices.get(), c.name);
        // selectDevice walks from the head, so the closes are expected in list order: choosing
        // Kerbit1 closes handles 0 and 2, and no match closes all three.
        std::vector<KerbitHandle> closed;
        for (int i = 0; i < 3; ++i)
            if (i != c.chosen)
                closed.push_back(FakeKerbitDevice::handleOf(static_cast<size_t>(i)));
        EXPECT_EQ(fake.closes(), closed);
        if (c.chosen < 0) {
            EXPECT_EQ(chosen, nullptr);
        } else {
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(chosen->handle, FakeKerbitDevice::handleOf(static_cast<size_t>(c.chosen)));
            EXPECT_NE(chosen->deviceInfo, nullptr);
        }
        // Closed entries remain linked, so this still visits all three. When nothing matched,
        // chosen is null and each entry must be closed.
        for (const DeviceEntry* entry = devices.get(); entry != nullptr; entry = entry->next)
            EXPECT_EQ(entry->deviceInfo != nullptr, entry == chosen);
        // Releasing closes only what is still open.
        releaseDevices(devices);
        // Two closes come from the selection and one from the release, or three and none when
        // nothing matched; a fourth would be a double close.
        EXPECT_EQ(fake.closes().size(), 3u);
        EXPECT_EQ(devices, nullptr);
    }
}

} // namespace
