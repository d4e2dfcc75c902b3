#pragma once

#include <QString>

// The diary benchmark: a diary of 10,000 entries (one a day for 27 years, 2-20 KB of RTF
// each, some with a 200 KB picture), made once in `folder` and reused; tree build, opening
// and saving an entry, title search, and RTF read and write throughput beside
// QTextDocument's HTML parser and writer on the same documents. Creates its own application.
int runDiaryBench(int argc, char **argv, const QString &folder, int runs);
