/*
 * Turns Python arguments into plain C++ values and refuses those outside the caller's rule. For
 * arrays and sequences a Walker is built for one call: it descends level by level, records each
 * level's length in a shared shape, and appends accepted values as bytes in row order. Numpy
 * arrays and bytes objects leave the descent for bulk paths that apply the same rule and fill the
 * same shape. Single numbers go through the same integer test as sequence elements, while paths
 * are encoded by Python's os module. Failures throw, so a caller gets a complete result or none.
 */
#include "StrictValues.h"

#include <pybind11/numpy.h>

#include <climits>

namespace {

// Marks a level whose length has not been seen yet; 0 cannot serve, because an empty row is a real
// length that later rows must match.
constexpr size_t unknownLength = static_cast<size_t>(-1);

// "[1, 0]" for the position (1, 0); nothing for the argument itself.
std::string positionText(const std::vector<size_t>& position) {
    if (position.empty())
        return "";
    std::string text = "[";
    for (size_t k = 0; k < position.size(); ++k)
        text += (k > 0 ? ", " : "") + std::to_string(position[k]);
    return text + "]";
}

// The value as a message shows it: its repr, cut short when long, and its type unless it is a
// plain integer (whose only fault can be its size).
std::string valueText(const py::handle& value, bool withType) {
    std::string text = py::repr(value).cast<std::string>();
    // 57 characters plus three dots make 60, so a text of 60 stays whole and one of 61 is cut.
    if (text.size() > 60)
        text = text.substr(0, 57) + "...";
    if (withType)
        text +=
            " (" + py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>() + ")";
    return text;
}

bool isString(const py::handle& item) {
    return PyUnicode_Check(item.ptr()) != 0;
}

// numpy's bool is not a subclass of Python's bool, so PyBool_Check misses it. release() gives up
// ownership, so no destructor touches Python after the interpreter has ended.
bool isNumpyBool(const py::handle& item) {
    // Kept for the life of the process, as the module keeps numpy.
    static const py::handle boolType =
        py::object(py::module_::import("numpy").attr("bool_")).release();
    return py::isinstance(item, boolType);
}

// The integer an object stands for, without any conversion: Python and numpy integers and
// bools. Saturates at the ends of long long; false for anything else.
bool integerOf(const py::handle& item, long long& value) {
    if (PyBool_Check(item.ptr()) || isNumpyBool(item)) {
        value = PyObject_IsTrue(item.ptr());
        return true;
    }
    // Floats are refused by type, not by value: 1.0 fails just as 0.7 does.
    if (PyFloat_Check(item.ptr()) || PyComplex_Check(item.ptr()) || !PyIndex_Check(item.ptr()))
        return false;
    // PyNumber_Index returns a new reference, which is taken over here; null means a Python error
    // is pending, and that error is passed on.
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(item.ptr()));
    if (!index)
        throw py::error_already_set();
    int overflow = 0;
    // On overflow the call returns -1 and reports the direction separately, so the value must be
    // replaced: 2**70 becomes LLONG_MAX and then fails a range check with a smaller upper limit.
    value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow != 0)
        value = overflow > 0 ? LLONG_MAX : LLONG_MIN;
    return true;
}

// Walks a nested sequence level by level, checking each value against the rule.
class Walker {
  public:
    Walker(const char* what, int dimensions, const ValueRule& rule)
        : what_(what), dimensions_(static_cast<size_t>(dimensions)), rule_(rule) {
        values_.shape.assign(dimensions_, unknownLength);
    }

    // Good for one call only, since the collected values are moved out. With two dimensions, []
    // leaves the shape as {0, unknown}, which the loop turns into {0, 0}.
    IntegerValues take(const py::object& given) {
        std::vector<size_t> position;
        walk(given, position);
        for (size_t& length : values_.shape)
            if (length == unknownLength)
                length = 0; // an empty sequence: no rows, so no columns either
        return std::move(values_);
    }

  private:
    std::string what_;
    size_t dimensions_;
    ValueRule rule_;
    IntegerValues values_;

    std::string name(const std::vector<size_t>& position) const {
        return what_ + positionText(position);
    }

    // "rows of the integers 0 and 1" for what is still expected below a level.
    std::string expected(size_t depth) const {
        return (dimensions_ - depth > 1 ? "rows of " : "a sequence of ") + std::string(rule_.holds);
    }

    // `integer` says that the value has the right type and only its size is wrong, which drops the
    // type from the message.
    [[noreturn]] void refuseValue(const std::vector<size_t>& position, const py::handle& value,
                                  bool integer) const {
        throw py::value_error(name(position) + " is " + valueText(value, !integer) + ": " + what_ +
                              " hold " + rule_.holds);
    }

    [[noreturn]] void refuseSequence(const std::vector<size_t>& position,
                                     const py::handle& value) const {
        throw py::value_error(name(position) + " is " + valueText(value, true) + ", not " +
                              expected(position.size()));
    }

    // The depth of `position` selects the shape entry. The first sequence at a level sets the
    // length and later ones must equal it: in [[1, 0], [1]] row 0 sets 2, and row 1 is refused
    // with 1.
    void takeLength(const std::vector<size_t>& position, size_t length) {
        size_t& known = values_.shape[position.size()];
        if (known == unknownLength) {
            known = length;
            return;
        }
        if (length != known)
            throw py::value_error(name(position) + " holds " + std::to_string(length) +
                                  (length == 1 ? " value" : " values") +
                                  " where the rows before it hold " + std::to_string(known));
    }

    // Recurses with `position` as both the path for messages and the depth: at full depth the item
    // must be a value, above that a sequence.
    void walk(const py::handle& item, std::vector<size_t>& position) {
        if (position.size() == dimensions_) {
            long long value = 0;
            if (!integerOf(item, value))
                refuseValue(position, item, false);
            // The range is tested on the long long, before the cast. The cast is exact only while
            // a rule stays within 0 to 255.
            if (value < rule_.low || value > rule_.high)
                refuseValue(position, item, true);
            values_.values.push_back(static_cast<uint8_t>(value));
            return;
        }
        // Object arrays take the slow path because each element has its own Python type. A list of
        // one-dimensional arrays also ends up here, one row at a time, with `position` one level
        // deep.
        if (py::isinstance<py::array>(item)) {
            const auto array = py::reinterpret_borrow<py::array>(item);
            if (static_cast<size_t>(array.ndim()) == dimensions_ - position.size() &&
                array.dtype().kind() != 'O') {
                takeArray(array, position);
                return;
            }
            // An array without dimensions still passes PySequence_Check, but asking for its length
            // would raise numpy's error instead of this message.
            if (array.ndim() == 0)
                refuseSequence(position, item);
        }
        if (PyBytes_Check(item.ptr()) || PyByteArray_Check(item.ptr())) {
            takeBytes(item, position);
            return;
        }
        // A str is a sequence too, so it is excluded by name; otherwise the walk would go on into
        // its characters.
        if (isString(item) || PySequence_Check(item.ptr()) == 0)
            refuseSequence(position, item);
        const py::sequence sequence = py::reinterpret_borrow<py::sequence>(item);
        const size_t length = sequence.size();
        takeLength(position, length);
        // One slot is added for the next level and overwritten on each pass; it must be removed
        // again so that the caller sees its own depth.
        position.push_back(0);
        for (size_t k = 0; k < length; ++k) {
            position.back() = k;
            walk(sequence[k], position);
        }
        position.pop_back();
    }

    // bytes and bytearray: integers 0 to 255 by their nature, so only the range is checked.
    void takeBytes(const py::handle& item, std::vector<size_t>& position) {
        const char* data = PyBytes_Check(item.ptr()) ? PyBytes_AS_STRING(item.ptr())
                                                     : PyByteArray_AS_STRING(item.ptr());
        const auto length = static_cast<size_t>(PyObject_Length(item.ptr()));
        // A byte is a value, so bytes can only fill the last level. Under the bit rule b"\x01\x00"
        // is accepted, but b"10" is refused at its first byte, 49.
        std::vector<size_t> at = position;
        at.push_back(0);
        if (dimensions_ - position.size() != 1)
            refuseSequence(at, py::int_(length > 0 ? static_cast<uint8_t>(data[0]) : 0));
        takeLength(position, length);
        for (size_t k = 0; k < length; ++k) {
            // char may be signed; without the cast a byte of 255 could read as -1.
            const auto value = static_cast<uint8_t>(data[k]);
            if (value < rule_.low || value > rule_.high) {
                at.back() = k;
                refuseValue(at, py::int_(value), true);
            }
            values_.values.push_back(value);
        }
    }

    // A numpy array of the right number of dimensions: its dtype decides, and the range is
    // checked on the whole array before the values are cast.
    void takeArray(const py::array& array, const std::vector<size_t>& position) {
        // `at` gains a zero per axis, so takeLength sees the right level each time. After the loop
        // it is the position of the array's first element, which the dtype refusal uses.
        std::vector<size_t> at = position;
        for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
            takeLength(at, static_cast<size_t>(array.shape(axis)));
            at.push_back(0);
        }
        // The lengths are already recorded, so an array of shape (0, 3) keeps its 3 columns. An
        // empty float array passes, having no value to refuse.
        if (array.size() == 0)
            return;
        const py::module_ numpy = py::module_::import("numpy");
        const char kind = array.dtype().kind();
        if (kind != 'b' && kind != 'i' && kind != 'u') {
            // Not integers at all (floats, complex, text...): the first element is the first
            // bad one.
            py::tuple first(array.ndim());
            for (py::ssize_t axis = 0; axis < array.ndim(); ++axis)
                first[static_cast<size_t>(axis)] = 0;
            refuseValue(at, array[first], false);
        }
        // Compared in the array's own dtype: after a cast to uint8, 264 would be 8 and pass the
        // byte rule.
        const py::object outside = numpy.attr("logical_or")(
            numpy.attr("less")(array, rule_.low), numpy.attr("greater")(array, rule_.high));
        // Flat indices come in row order, so the first is the first bad value; in a shape of (2,
        // 3), index 4 becomes (1, 1).
        const py::array bad = numpy.attr("flatnonzero")(outside);
        if (bad.size() > 0) {
            const py::tuple where =
                numpy.attr("unravel_index")(bad[py::int_(0)], array.attr("shape"));
            std::vector<size_t> index = position;
            for (const py::handle& each : where)
                index.push_back(each.cast<size_t>());
            refuseValue(index, array[where], true);
        }
        // Packs strided or transposed arrays into row order. `bytes` must stay alive while its
        // buffer is copied below.
        const py::array bytes =
            numpy.attr("ascontiguousarray")(array, py::arg("dtype") = numpy.attr("uint8"));
        const auto* data = static_cast<const uint8_t*>(bytes.data());
        values_.values.insert(values_.values.end(), data, data + bytes.size());
    }
};

} // namespace

IntegerValues checkedIntegers(const py::object& given, int dimensions, const char* what,
                              const ValueRule& rule) {
    return Walker(what, dimensions, rule).take(given);
}

// Wrong type and wrong range raise different exceptions. The message prints the given object
// rather than `value`, so a saturated integer still appears as the caller wrote it.
long long checkedNumber(const py::object& given, const char* what, long long low, long long high) {
    long long value = 0;
    if (!integerOf(given, value))
        throw py::type_error(std::string(what) + " must be an integer, not " +
                             valueText(given, true));
    if (value < low || value > high)
        throw py::value_error(std::string(what) + " is " + valueText(given, false) + ", not " +
                              std::to_string(low) + " to " + std::to_string(high));
    return value;
}

std::string checkedPath(const py::object& given) {
    // fsencode takes str, bytes and path objects and raises TypeError for others. The resulting
    // bytes keep their length in the std::string, so an embedded NUL can be found.
    const py::object encoded = py::module_::import("os").attr("fsencode")(given);
    std::string path = encoded.cast<std::string>();
    const size_t nul = path.find('\0');
    if (nul != std::string::npos)
        throw py::value_error("the path " + valueText(given, false) + " holds a NUL byte at " +
                              std::to_string(nul) + ": no file name can");
    return path;
}
