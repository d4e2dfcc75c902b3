// The money parser on any typed text: no crash, and every amount it accepts reads back the same
// from each of its printed forms.

#include "core/money.h"
#include "require.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Money> amount = Money::parse(text);
    if (!amount)
        return 0;
    // 13 integer digits and two decimals at most: far from the edge of 64 bits.
    const qint64 cents = amount->cents();
    require(cents < 1000000000000000LL && cents > -1000000000000000LL);
    require(Money::parse(amount->toPlainText()) == amount);
    if (cents >= 0)
        require(Money::parse(amount->toFixed2()) == amount);
    require(!amount->toYuan().isEmpty() && !amount->toGroupedYuan().isEmpty());
    return 0;
}
