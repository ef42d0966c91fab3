// The extension module kerbit._kerbit; the package kerbit re-exports it.
#include "Binding.h"

#include "ConsoleLog.h"

PYBIND11_MODULE(_kerbit, module) {
    module.doc() = "The C++ core of the kerbit package; import kerbit instead.";
    // Runs from Python print nothing: the tool's console log prints at levels 0 and 1 only.
    verbosityThreshold = 2;
    bindErrors(module);
    bindCatalogue(module);
    bindTst(module);
    bindBoard(module);
}
