#include "FaultPlan.h"

uint32_t BoardFaults::failingWriteOnNewConnection() const {
    const uint64_t at = plan.failingWriteAt;
    if (at <= packets || at - packets > UINT32_MAX) {
        return 0;
    }
    return uint32_t(at - packets);
}

AnswerFate BoardFaults::nextAnswer(std::size_t answerLength) {
    ++reads;
    AnswerFate fate;
    // Unplugged by this packet itself (after 0 answers): nothing goes out.
    if (plan.unplugAfter && reads > *plan.unplugAfter) {
        fate.unplugFirst = true;
        return fate;
    }
    if (plan.stallAfter && reads > *plan.stallAfter) {
        fate.withheld = true;
        fate.stallBegins = !stalled;
        stalled = true;
        return fate;
    }
    fate.length = answerLength;
    if (reads == plan.shortAnswerAt && answerLength > 0) {
        --fate.length;
        fate.cutShort = true;
    }
    // No message at all for an empty answer: the host's read of 0 bytes takes none. A short
    // answer of one byte goes out as an empty message, which that read does take.
    fate.send = fate.length > 0 || fate.cutShort;
    fate.unplugAfter = plan.unplugAfter && reads == *plan.unplugAfter;
    return fate;
}
