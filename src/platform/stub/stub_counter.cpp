// The counter: the counts the test set, stepping as it asked.
#include "platform/stub/stub_internal.h"

using namespace stub;

bool PlatQueryPerformanceFrequency(int64_t* frequency) {
    Call call("QueryPerformanceFrequency");
    const StubState& state = Record();
    // A frequency of zero or less fails just as frequencyFails does, and on any failure *frequency
    // is left untouched.
    if (!call.Returns(!call.scripted() && frequency && !state.frequencyFails && state.frequency > 0)) {
        return false;
    }
    *frequency = state.frequency;
    call.record().value = state.frequency;
    return true;
}

bool PlatQueryPerformanceCounter(int64_t* count) {
    Call call("QueryPerformanceCounter");
    if (!call.Returns(!call.scripted() && count)) return false;
    StubState& state = Record();
    *count = state.count;
    call.record().value = state.count;
    // The step comes after the answer: with count 0 and countStep 5, reads give 0, 5, 10. A failed
    // read returns earlier and does not step.
    state.count += state.countStep;
    return true;
}

int64_t StubCount() {
    Lock lock(Mutex());
    return Record().count;
}
