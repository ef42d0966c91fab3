/*
 * Carries C++ failures over to Python as exceptions of kerbit._errors. checkStatus turns a failed
 * status into a StatusError; when that or a TstError leaves a bound function, the translator
 * registered by bindErrors rethrows it, picks out its fields and raises the matching Python class.
 * One table of names serves both the error text and STATUS_NAMES.
 */
#include "Errors.h"

#include "Binding.h"
#include "Kerbit.h"
#include "TstError.h"

namespace {

struct StatusName {
    int status;
    const char* name;
};

// The statuses of Kerbit.h by name; kerbitStatusText says what each means.
constexpr StatusName statusNames[] = {
    {KERBIT_OK, "KERBIT_OK"},
    {KERBIT_INVALID_HANDLE, "KERBIT_INVALID_HANDLE"},
    {KERBIT_INVALID_BLOCK, "KERBIT_INVALID_BLOCK"},
    {KERBIT_INVALID_ROW, "KERBIT_INVALID_ROW"},
    {KERBIT_INVALID_COLUMN, "KERBIT_INVALID_COLUMN"},
    {KERBIT_INVALID_INPUT, "KERBIT_INVALID_INPUT"},
    {KERBIT_OPEN_FAILED, "KERBIT_OPEN_FAILED"},
    {KERBIT_IO_FAILED, "KERBIT_IO_FAILED"},
    {KERBIT_NO_MEMORY, "KERBIT_NO_MEMORY"},
    {KERBIT_INVALID_ARGUMENT, "KERBIT_INVALID_ARGUMENT"},
};

// Raises an instance of the Python class `type`, made with `arguments`.
void raise(const char* type, const py::tuple& arguments) {
    // Imported when an error is raised, not while this module loads. If the import or the
    // constructor fails, that Python error leaves the translator as an exception and is reported
    // instead.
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
    for (const StatusName& known : statusNames)
        if (known.status == status)
            return known.name;
    return "unknown status";
}

void bindErrors(py::module_& module) {
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            // Rethrowing is the way to learn the type. What neither handler below catches, such as
            // the runtime_error of Board::use, leaves the lambda and goes to pybind11's next
            // translator.
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const StatusError& error) {
            std::string meaning = kerbitStatusText(error.status);
            if (!error.detail.empty())
                meaning += ": " + error.detail;
            raise("KerbitError",
                  py::make_tuple(error.call, error.status, statusName(error.status), meaning));
        } catch (const TstError& error) {
            raise("TstError", py::make_tuple(error.text, error.line, error.status));
        }
    });
    py::dict names;
    for (const StatusName& known : statusNames)
        names[py::int_(known.status)] = known.name;
    module.attr("STATUS_NAMES") = names;
}
