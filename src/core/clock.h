#pragma once

#include <QDateTime>

// The program's one source of "now". Tests fix it; everything else reads it.
namespace Clock {
QDateTime now();
void setFixed(const QDateTime &when);
void reset();
} // namespace Clock
