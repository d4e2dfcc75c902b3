#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// An amount of money in whole cents. Sums of cents are exact; no floating point anywhere.
class Money final
{
public:
    constexpr Money() = default;
    static constexpr Money fromCents(qint64 cents) { return Money(cents); }

    // Reads what a user types: "12", "12.5", "0.01", "-3"; full-width digits and point are
    // accepted. Refused (nullopt): empty text, letters, exponents, grouping commas, more than
    // two decimals, or more than 13 integer digits.
    static std::optional<Money> parse(const QString &text);

    constexpr qint64 cents() const { return m_cents; }
    bool isZero() const { return m_cents == 0; }

    // "￥0.00": the yuan sign, two decimals, no grouping; a minus sign goes before the yuan sign.
    QString toYuan() const;
    // "￥#,##0.00": the same with thousands separators, as the money columns show it.
    QString toGroupedYuan() const;
    // "1234.5", "0.01", "12": the shortest plain decimal, as the lists of plain numbers show it.
    QString toPlainText() const;
    // "1234.50": two decimals, no sign, no grouping.
    QString toFixed2() const;

    friend constexpr Money operator+(Money a, Money b) { return Money(a.m_cents + b.m_cents); }
    friend constexpr Money operator-(Money a, Money b) { return Money(a.m_cents - b.m_cents); }
    Money &operator+=(Money o)
    {
        m_cents += o.m_cents;
        return *this;
    }
    friend constexpr auto operator<=>(Money, Money) = default;

private:
    constexpr explicit Money(qint64 cents) : m_cents(cents) {}
    qint64 m_cents = 0;
};
