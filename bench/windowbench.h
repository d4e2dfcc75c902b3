#pragma once

#include <QString>

// The real main window, offscreen, on the bench ledger: one period change measured from the
// click on its period button until the views are filled (the answer applied to the grids,
// statistics, charts and report, and the report's first page painted), with the longest time
// the window's thread went without running its event loop (the gap between two ticks of a
// 5 ms timer). Each scenario runs in a process of its own:
//   1. the window starts as after a login (the first view is December of the ledger's last year);
//   2. the ledger file is dropped from the OS page cache, then the scenario's period is shown:
//      the cold figures;
//   3. another period, then the scenario's again: the warm figures;
//   4. the memory of the process (resident now, and its peak);
//   5. for the range: entries saved one after another while range refreshes run, each save
//      asking for the next refresh as the entry form does.
struct WindowScenario
{
    QString name; // month, year, day, range
    int account = 1;
    int firstYear = 2006;
    int lastYear = 2025;
    int midYear = 2016;
};

struct WindowFigures
{
    double firstViewMs = -1; // the view after login, reading included
    double coldFilledMs = -1;
    double coldStallMs = -1;
    double coldResident = -1; // share of the file in the page cache just before the cold change
    double warmFilledMs = -1;
    double warmStallMs = -1;
    double rssMb = -1; // resident after the scenario's views
    double peakRssMb = -1;
    int idleSaves = 0; // entries saved with nothing else running, for comparison
    double idleSaveMedianMs = -1;
    double idleSaveP99Ms = -1;
    int saves = 0; // entries saved while a range refresh ran
    double saveMedianMs = -1;
    double saveP99Ms = -1;
    double saveMaxMs = -1;
    double savesStallMs = -1;
};

// Runs one scenario in this process (which must not have a QApplication yet) and writes the
// figures to `resultFile`. Returns the process's exit code.
int runWindowScenario(int argc, char **argv, const QString &ledgerPath, const QString &key,
                      const WindowScenario &scenario, bool globalDrop, int saves, const QString &resultFile);

// Reads what runWindowScenario wrote; false when the file is missing or incomplete.
bool readWindowFigures(const QString &resultFile, WindowFigures *figures);
