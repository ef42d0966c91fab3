#include "Errors.h"

#include "Binding.h"
#include "Kerbit.h"
#include "TstError.h"

#include <iterator>

namespace {

struct StatusText {
    int status;
    const char* name;
    const char* meaning;
};

// The statuses of Kerbit.h and what each means to a caller.
constexpr StatusText statusTexts[] = {
    {KERBIT_OK, "KERBIT_OK", "success"},
    {KERBIT_INVALID_HANDLE, "KERBIT_INVALID_HANDLE", "no open device has this handle"},
    {KERBIT_INVALID_BLOCK, "KERBIT_INVALID_BLOCK", "the block is neither 0x00 nor 0x80"},
    {KERBIT_INVALID_ROW, "KERBIT_INVALID_ROW", "no row addresses are set for the block"},
    {KERBIT_INVALID_COLUMN, "KERBIT_INVALID_COLUMN", "no column addresses are set for the block"},
    {KERBIT_INVALID_INPUT, "KERBIT_INVALID_INPUT", "no input vectors are set for the block"},
    {KERBIT_OPEN_FAILED, "KERBIT_OPEN_FAILED", "no free device could be opened"},
    {KERBIT_IO_FAILED, "KERBIT_IO_FAILED", "the device failed while writing or reading"},
    {KERBIT_NO_MEMORY, "KERBIT_NO_MEMORY", "out of memory"},
    {22, "KERBIT_INVALID_ARGUMENT", "a pointer the call needs was null"},
};

const StatusText* findStatus(int status) {
    for (const StatusText& text : statusTexts)
        if (text.status == status)
            return &text;
    return nullptr;
}

// Raises an instance of the Python class `type`, made with `arguments`.
void raise(const char* type, const py::tuple& arguments) {
    const py::object errors = py::module_::import("kerbit._errors");
    const py::object error = errors.attr(type)(*arguments);
    PyErr_SetObject(error.get_type().ptr(), error.ptr());
}

} // namespace

void checkStatus(const char* call, int status) {
    if (status != KERBIT_OK)
        throw StatusError{call, status, {}};
}

const char* statusName(int status) {
    const StatusText* text = findStatus(status);
    return text != nullptr ? text->name : "unknown status";
}

void bindErrors(py::module_& module) {
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const StatusError& error) {
            const StatusText* text = findStatus(error.status);
            std::string meaning = text != nullptr ? text->meaning : "unknown status";
            if (!error.detail.empty())
                meaning += ": " + error.detail;
            raise("KerbitError",
                  py::make_tuple(error.call, error.status, statusName(error.status), meaning));
        } catch (const TstError& error) {
            raise("TstError", py::make_tuple(error.text, error.line, error.status));
        }
    });
    py::dict names;
    for (const StatusText& text : statusTexts)
        names[py::int_(text.status)] = text.name;
    module.attr("STATUS_NAMES") = names;
}
