#pragma once
// How two paths compare: as the file system compares them. Windows and macOS file systems
// fold letter case by default; elsewhere "Logo.png" and "logo.png" are two files, and
// taking one for the other would convert or drop the wrong file.
#include <QString>

#include <Qt>

#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
constexpr Qt::CaseSensitivity PathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity PathCase = Qt::CaseSensitive;
#endif

inline bool SamePath(const QString& A, const QString& B) { return A.compare(B, PathCase) == 0; }

// A key equal for exactly the paths SamePath takes as one.
inline QString PathKey(const QString& Path) { return PathCase == Qt::CaseSensitive ? Path : Path.toCaseFolded(); }

// The order paths are shown in: alphabetical without regard to case, case twins in a
// fixed order (upper case first).
inline bool PathLess(const QString& A, const QString& B) {
    const int Folded = A.compare(B, Qt::CaseInsensitive);
    return Folded != 0 ? Folded < 0 : A < B;
}
