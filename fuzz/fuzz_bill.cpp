// The bill reader on any bytes: no crash, no hang, and what it gives holds together: mapped
// columns lie inside the header, amounts stay within 13 integer digits, dates within the years
// the ledger stores.

#include "core/billtext.h"
#include "ledger/billimport.h"
#include "require.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const BillTable table = readBill(bytes);
    if (!table.error.isEmpty()) {
        require(table.records.isEmpty());
        return 0;
    }
    for (int column : table.proposed.column)
        require(column >= -1 && column < table.header.size());
    for (const CsvRecord &record : table.records) {
        require(record.size() > 0 && record.line >= 1);
        for (const QString &cell : record.cells()) {
            const BillAmount amount = parseBillAmount(cell);
            if (amount.cents)
                require(*amount.cents < 1000000000000000LL && *amount.cents > -1000000000000000LL);
            else
                require(!amount.reason.isEmpty());
            const QDate date = parseBillDate(cell);
            require(!date.isValid() || (date.year() >= 1900 && date.year() <= 9999));
        }
    }
    return 0;
}
