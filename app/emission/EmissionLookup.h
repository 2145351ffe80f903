#pragma once

#include "app/emission/EmissionReconciliation.h"
#include "app/emission/EmissionScreen.h"
#include "app/emission/EmissionServices.h"
#include "app/emission/SaleNFCeMatch.h"
#include "app/emission/UsedNumbers.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace app
{

// What the service's list says of one NFC-e number for a sale.
struct NFCeLookup {
    ListAnswer answer = ListAnswer::NotAsked;
    std::string key;   // the sale's NFC-e (ThisSale, NotAuthorisedYet, Cancelled): its access key
    NFCeFacts facts;   // what it holds
    std::string mark;  // the sale mark it carries; empty when it was known by its content
    std::string error; // Unavailable: why
};

// The lookup of NFC-e numbers in the service's month lists: each listed NFC-e with a number asked
// about is downloaded once and judged (judgeNFCe) for the sale that asks. Nothing that failed to be
// listed, downloaded or read decides: it makes the answer Unavailable, with why.
class EmissionLookup
{
public:
    // One number to look up, for the sale `proof` names, in the months its jobs left.
    struct Query {
        std::int32_t number = 0;
        std::vector<platform::TDateTime> attempts;
        SaleProof proof;
    };

    EmissionLookup(EmissionServices &services, EmissionScreen &screen, UsedNumbers &journal)
        : m_services(services), m_screen(screen), m_journal(journal)
    {
    }

    // The issuer's answers, one per query, each month's list asked for once: the attempts' months
    // first, the months around them only for a query whose NFC-e those did not show. Every call
    // shares one time-out, `budgetMs` (the services' own when 0): what is left unasked when it is
    // spent is unavailable. The display band shows the lookup (whoever asks says what comes after
    // it). An NFC-e read with one of its sale's marks shows that the service keeps marks: the
    // journal remembers it.
    std::vector<NFCeLookup> lookUp(const std::string &cnpj, const std::vector<Query> &queries, long budgetMs = 0);

    // The service is known to keep the sales' marks.
    bool marksKept() const { return m_marksKept; }
    void knowMarksKept(bool kept) { m_marksKept = m_marksKept || kept; }

private:
    EmissionServices &m_services;
    EmissionScreen &m_screen;
    UsedNumbers &m_journal;
    bool m_marksKept = false;
};

} // namespace app
