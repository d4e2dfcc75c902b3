#pragma once

#include <QDate>
#include <QString>

// Times, on a throw-away copy of the ledger, the statement and index changes proposed for the
// targets the current code misses, next to the current code, and checks that each proposal
// gives the same rows. The copy is removed afterwards.
struct ProposalPeriods
{
    int account = 1;
    int year = 2016;
    int month = 6;
    QDate rangeStart;
    QDate rangeEnd;
};

bool runProposals(const QString &ledgerPath, const QString &key, const ProposalPeriods &periods, int runs);
