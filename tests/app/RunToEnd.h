#pragma once
// A run starts on a worker and ends later: tests wait for its end before they look.
#include "BatchRun.h"

#include <QStringList>
#include <QTest>

// Handles events until Run has ended and shown its result; false when it has not within
// a minute.
inline bool WaitForRunEnd(const TBatchRun& Run) {
    return QTest::qWaitFor([&] { return !Run.Running(); }, 60000);
}

// One run over Files to its end; false when it did not start or did not end.
inline bool RunToEnd(TBatchRun& Run, const QStringList& Files) {
    return Run.RunConversion(Files) && WaitForRunEnd(Run);
}
