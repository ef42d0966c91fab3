/*
 * Opens, uses and closes boards for Python, with one process-wide mutex around the device library.
 * `open` builds a Board through openFirstFree or openNamed; exchange then sends one block's
 * settings and reads the answers under a single hold of the lock. Board::use is the gate to the
 * open entry, and close sets that entry to null, which is how a closed board is known. bindBoard
 * makes the Python class and passes it on to bindRuns, which adds the run methods.
 */
#include "Board.h"

#include "Binding.h"
#include "Errors.h"
#include "Kerbit.h"
#include "Runs.h"
#include "StrictValues.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

namespace {

// Recursive, as the thread that holds it can come back for it: PyErr_CheckSignals in exchange runs
// Python signal handlers with the lock held, and such a handler may use or drop a board. A plain
// mutex would deadlock there.
std::recursive_mutex deviceMutex;

// The chosen entry of a device list, as the tool keeps it for a run.
Board boardOf(DeviceList devices, DeviceEntry* entry) {
    Board board;
    board.devices = std::move(devices);
    board.entry = entry;
    const KerbitDeviceInformation* info = kerbitGetDeviceInformation(entry->handle);
    board.name = info != nullptr && info->name != nullptr ? info->name : "";
    board.path = info != nullptr && info->path != nullptr ? info->path : "";
    return board;
}

// The first free device, under the first logical name this process has not opened.
Board openFirstFree() {
    for (int index = 0; index < maxDevices; ++index) {
        const std::string name = logicalDeviceName(index);
        // A name this process holds is passed over, but a failed open ends the search: with
        // Kerbit0 open here and Kerbit1 absent, the error names Kerbit1 and no later name is
        // tried.
        if (FindKerbitContext(0, name.c_str(), nullptr) != nullptr)
            continue;
        auto entry = std::make_unique<DeviceEntry>();
        const int status = kerbitOpen(&entry->handle, name.c_str());
        if (status != KERBIT_OK)
            throw StatusError{"kerbitOpen", status, "no board to open as " + name};
        entry->deviceInfo = kerbitGetDeviceInformation(entry->handle);
        // Taken before release(), which leaves `entry` null. The arguments of boardOf are
        // evaluated in no fixed order, so calling entry.get() there could yield null.
        DeviceEntry* opened = entry.get();
        return boardOf(DeviceList(entry.release()), opened);
    }
    throw StatusError{"kerbitOpen", KERBIT_OPEN_FAILED, "every logical name is in use"};
}

// The device kerbittest's "-device NAME" would take: the boards are numbered Kerbit0, Kerbit1,
// ... in the order the library finds them.
Board openNamed(const std::string& name) {
    DeviceList devices = enumerateDevices();
    // The names are copied, so the message below does not read the entries again after
    // selectDevice has worked on them. With two boards it ends in "(present: Kerbit0 Kerbit1)",
    // without any in "(present: none)".
    std::vector<std::string> present;
    for (const DeviceEntry* entry = devices.get(); entry != nullptr; entry = entry->next)
        present.emplace_back(entry->deviceInfo->name);
    DeviceEntry* chosen = selectDevice(devices.get(), name.c_str());
    if (chosen == nullptr) {
        std::string detail = "no board named " + name + " (present:";
        for (const std::string& each : present)
            detail += " " + each;
        throw StatusError{"kerbitOpen", KERBIT_OPEN_FAILED,
                          detail + (present.empty() ? " none)" : ")")};
    }
    return boardOf(std::move(devices), chosen);
}

std::vector<py::tuple> listDevices() {
    std::vector<py::tuple> found;
    DeviceLock lock;
    // Declared after the lock, so the list is released first, while the lock is still held.
    DeviceList devices = enumerateDevices();
    for (const DeviceEntry* entry = devices.get(); entry != nullptr; entry = entry->next)
        found.push_back(py::make_tuple(entry->deviceInfo->name, entry->deviceInfo->path));
    return found;
}

uint8_t blockByte(const py::object& block) {
    // Any byte but these two reaches the library, which answers KERBIT_INVALID_BLOCK.
    return static_cast<uint8_t>(checkedNumber(block, "block (0x00 or 0x80)", 0, 0xFF));
}

std::vector<uint8_t> bytesOf(const py::object& given, const char* what) {
    return checkedIntegers(given, 1, what, byteRule).values;
}

// The exchange of one block's settings with the device, as kerbitGetOutput makes it.
py::array exchange(Board& board, const py::object& rows, const py::object& columns,
                   const py::object& inputs, const py::object& block, bool bicm) {
    // The Python values are converted before the first device call, so a bad argument leaves the
    // board's settings as they were.
    const std::vector<uint8_t> rowBytes = bytesOf(rows, "rows");
    const std::vector<uint8_t> columnBytes = bytesOf(columns, "columns");
    const std::vector<uint8_t> inputBytes = bytesOf(inputs, "inputs");
    const uint8_t chipBlock = blockByte(block);
    // Held to the end of the function, so no other thread can change the settings between the
    // setters and the read, or close the handle that use() gave.
    DeviceLock lock;
    const KerbitHandle handle = board.use().handle;
    checkStatus("kerbitSetRow", kerbitSetRow(handle, chipBlock, rowBytes.data(),
                                             static_cast<uint32_t>(rowBytes.size())));
    checkStatus("kerbitSetColumn", kerbitSetColumn(handle, chipBlock, columnBytes.data(),
                                                   static_cast<uint32_t>(columnBytes.size())));
    checkStatus("kerbitSetInput", kerbitSetInput(handle, chipBlock, inputBytes.data(),
                                                 static_cast<uint32_t>(inputBytes.size())));
    checkStatus("kerbitSetBicmState", kerbitSetBicmState(handle, chipBlock, bicm ? 1 : 0));
    // Rows and columns pair up by position and the shorter list decides: 3 rows, 2 columns and 4
    // input bytes make 2 cells and room for 8 result bytes.
    const size_t cells = std::min(rowBytes.size(), columnBytes.size());
    std::vector<uint8_t> results(cells * inputBytes.size());
    uint32_t count = 0;
    int status = 0;
    {
        py::gil_scoped_release released;
        status = kerbitGetOutput(handle, chipBlock, results.data(),
                                 static_cast<uint32_t>(results.size()), &count);
    }
    // When the read fails and a signal handler raises, that exception goes out in place of the
    // status. The check needs the interpreter lock, which the end of the block above has taken
    // back.
    if (status != KERBIT_OK && PyErr_CheckSignals() != 0)
        throw py::error_already_set();
    checkStatus("kerbitGetOutput", status);
    return py::array_t<uint8_t>(static_cast<py::ssize_t>(count), results.data());
}

} // namespace

DeviceLock::DeviceLock() {
    // gil_scoped_release may be used only by a thread that has the interpreter lock, hence the
    // check. In the first branch that lock is taken back at the end of the block, with deviceMutex
    // already held.
    if (PyGILState_Check()) {
        py::gil_scoped_release released;
        deviceMutex.lock();
    } else {
        deviceMutex.lock();
    }
}

DeviceLock::~DeviceLock() {
    deviceMutex.unlock();
}

Board::~Board() {
    if (devices) {
        DeviceLock lock;
        devices.reset();
    }
}

DeviceEntry& Board::use() {
    if (entry == nullptr)
        throw std::runtime_error("the board " + name + " is closed");
    if (running)
        throw std::runtime_error("the board " + name + " is in a run");
    return *entry;
}

void Board::close() {
    if (running)
        throw std::runtime_error("the board " + name + " is in a run");
    DeviceLock lock;
    releaseDevices(devices);
    // The pointer led into the list just released. Null marks the board as closed for use(),
    // `closed` and the repr, while name and path stay for the messages.
    entry = nullptr;
}

void bindBoard(py::module_& module) {
    py::class_<Board> board(module, "Board",
                            "An open Kerbit board. Use it as a context manager, or close() it.");
    board
        .def_readonly("name", &Board::name,
                      "The logical name the board was opened under (\"Kerbit0\").")
        .def_readonly("path", &Board::path, "The board's system path (\"/dev/kerbit0\").")
        .def_property_readonly(
            "closed", [](const Board& b) { return b.entry == nullptr; },
            "True once the board is closed.")
        .def("close", &Board::close, "Closes the board; nothing happens when it is closed already.")
        .def("__enter__", [](Board& b) -> Board& { return b; })
        .def("__exit__",
             [](Board& b, const py::object&, const py::object&, const py::object&) {
                 b.close();
                 // False lets an exception from inside the with block go on once the board is
                 // closed.
                 return false;
             })
        .def("__repr__",
             [](const Board& b) {
                 return "<kerbit.Board " + b.name + " " + b.path +
                        (b.entry == nullptr ? " closed>" : ">");
             })
        .def("exchange", &exchange, py::arg("rows"), py::arg("columns"), py::arg("inputs"),
             py::kw_only(), py::arg("block") = 0x00, py::arg("bicm") = false,
             "One exchange with the board: the cells are the pairs (rows[i], columns[i]) of the "
             "block, the vectors the input bytes (the first input in the most significant used "
             "bit). Returns the result bytes as a uint8 array, cells x vectors of them in the "
             "order they came (with one cell: one per vector), bit 0 the current monitor's pass "
             "bit and bit 1 + k output Yk. KerbitError for any status but KERBIT_OK.");
    bindRuns(module, board);

    module.def(
        "open",
        [](const std::optional<std::string>& name) {
            // Held over the whole search, so two threads cannot both find the same name unused and
            // open it.
            DeviceLock lock;
            return name ? openNamed(*name) : openFirstFree();
        },
        py::arg("name") = py::none(),
        "Opens a board. With `name` (\"Kerbit1\"), the board kerbittest's -device option "
        "names: boards are numbered in the order the library finds them. Without, the first "
        "board no one holds. KerbitError (KERBIT_OPEN_FAILED) when there is none.");
    module.def("devices", &listDevices,
               "The boards present, as (logical name, system path) pairs in the order of "
               "kerbittest -devlist.");
}
