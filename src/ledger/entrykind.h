#pragma once

// Whether an entry or an item is income or expense. main_t.type and srzc_t.typeID store the
// codes 1 and 2.
enum class EntryKind { Income = 1, Expense = 2 };
