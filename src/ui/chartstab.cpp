#include "ui/chartstab.h"

ChartsTab::ChartsTab(QWidget *parent) : QWidget(parent) {}

void ChartsTab::rebuild(int, int, int, int, const QString &) {}
