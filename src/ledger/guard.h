#pragma once

#include <QString>

#include <functional>

// Runs one step of work on the ledger. A database failure ends the step where it happened:
// its text goes to `report` and the result is false. Other exceptions pass through.
bool runGuarded(const std::function<void()> &step, const std::function<void(const QString &)> &report);
