/*
 * Defines the global TDM1 pointer, which starts out null.
 */
#include "storage/datamodule.h"

TDM1 *DM1 = nullptr;
