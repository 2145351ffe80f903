#include "app/emission/EmissionLookup.h"

#include "app/emission/ServiceErrorText.h"
#include "fiscal/FisUtil.h"
#include "platform/Exception.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace app
{

namespace
{

std::string number(std::int32_t n)
{
    return std::to_string(n);
}

// The list's status of a cancelled NFC-e ("Cancelamento de NF-e homologado" and the like).
bool cancelledStatus(const std::string &status)
{
    return platform::asciiLower(status).find("cancel") != std::string::npos;
}

// What the cashier reads of a listed NFC-e that proves nothing, saying truly what is missing.
std::string unprovenText(Unproven why, std::int32_t n, const ListedNFCe &entry, const NFCeFacts &facts)
{
    const std::string listed = "a NFC-e " + number(n) + " listada (chave " + entry.key + ")";
    switch (why) {
    case Unproven::MarksNotKnownKept:
        return listed + " não traz marca de venda, e este caixa ainda não confirmou que o serviço de documentos "
                        "fiscais guarda as marcas das vendas: não se pode provar de quem ela é";
    case Unproven::NoAuthorisation:
        return listed + " tem um protocolo que não é de autorização (" +
               (facts.protocolStatus == 0 ? std::string("sem situação")
                                          : "situação " + number(facts.protocolStatus)) +
               "): ela não vale como documento de venda";
    case Unproven::NotTheEntrys:
    case Unproven::None:
        break;
    }
    return "o XML baixado para a NFC-e " + number(n) + " (chave " + entry.key +
           ") não é o dessa NFC-e: ele traz " + documentHeld(facts);
}

} // namespace

std::vector<NFCeLookup> EmissionLookup::lookUp(const std::string &cnpj, const std::vector<Query> &queries,
                                               long budgetMs)
{
    struct State {
        LookupMonths months;
        bool done = false;
        bool other = false;
        std::optional<NFCeLookup> doubtful;
        // A month listed the sale's own NFC-e: no other month is read for it.
        bool shown() const { return done || doubtful.has_value(); }
    };
    std::vector<NFCeLookup> results(queries.size());
    std::vector<State> states(queries.size());
    bool anyMonth = false;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        states[i].months = monthsToLook(queries[i].attempts);
        if (states[i].months.first.empty()) {
            // No month to look in proves nothing.
            results[i].answer = ListAnswer::Unavailable;
            results[i].error = "não se sabe quando a NFC-e " + number(queries[i].number) + " foi enviada";
            states[i].done = true;
        }
        anyMonth = anyMonth || !states[i].months.first.empty();
    }
    if (!anyMonth)
        return results;

    // Every call of the lookup shares one time-out: a service that does not answer holds the till
    // once, and what is left unasked is unavailable, saying so.
    using Clock = std::chrono::steady_clock;
    const long budget = budgetMs > 0 ? budgetMs : m_services.lookupTimeOutMs();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(budget);
    const auto remaining = [&deadline] {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    };
    const std::int32_t seconds = static_cast<std::int32_t>((budget + 999) / 1000);
    const std::string notAnswered = "o serviço de documentos fiscais não respondeu em " + number(seconds) +
                                    (seconds == 1 ? " segundo" : " segundos");

    m_screen.showText(queries.size() == 1 ? "CONSULTANDO NFC-e " + number(queries.front().number)
                                          : std::string("CONSULTANDO NFC-e DE VENDAS INTERROMPIDAS"));
    // Each NFC-e is downloaded once, whichever records ask about its number. Nothing that failed
    // to download or read decides.
    struct Download {
        NFCeFacts facts;
        std::string error;
    };
    std::map<std::string, Download> downloads;
    bool ownMarkSeen = false;
    const std::string state = m_screen.issuer() ? m_screen.issuer()->FState : std::string();
    const auto fail = [&](std::size_t i, const std::string &error) {
        if (results[i].error.empty())
            results[i].error = error;
    };
    // A month's list, and its cancellations, are asked for once, whichever queries read them.
    struct Month {
        dataplatform::TArrayDFeFileXML list;
        std::string error;
        std::optional<std::set<std::string>> cancelledKeys;
        std::string eventsError;
    };
    std::map<std::pair<int, int>, Month> read;
    const auto readMonth = [&](int year, int month, const std::vector<std::size_t> &asking) {
        const auto [at, fresh] = read.try_emplace({year, month});
        Month &m = at->second;
        if (fresh) {
            try {
                if (remaining() <= 0)
                    throw platform::Exception(notAnswered);
                m_screen.busy([&] { m.list = m_services.list(cnpj, year, month, remaining()); });
            } catch (const std::exception &e) {
                m.error = serviceErrorText(e);
            }
        }
        if (!m.error.empty()) {
            // Another month may still hold the sale's NFC-e; without this one nothing is proven.
            for (const std::size_t i : asking)
                fail(i, m.error);
            return;
        }
        std::optional<std::set<std::string>> &cancelledKeys = m.cancelledKeys;
        std::string &eventsError = m.eventsError;
        for (const dataplatform::TDFeFileXML &doc : m.list) {
            for (const std::size_t i : asking) {
                const Query &q = queries[i];
                if (states[i].done || doc.FNumber != q.number)
                    continue;
                ListedNFCe entry{fiscal::FisUtil::OnlyNumber(doc.FKey), q.number, cancelledStatus(doc.FStatus)};
                // An entry whose key is not the issuer's NFC-e of the number is none of it, whatever its
                // number says. Its series is left to the proof: the service, not the job, chooses it.
                if (!fiscal::keyNames(entry.key, ownNFCe(cnpj, state, std::nullopt, q.number)))
                    continue;
                auto it = downloads.find(entry.key);
                if (it == downloads.end()) {
                    Download d;
                    try {
                        if (remaining() <= 0)
                            throw platform::Exception(notAnswered);
                        std::string xml;
                        m_screen.busy([&] { xml = m_services.download(entry.key, remaining()); });
                        d.facts = readNFCe(xml);
                    } catch (const std::exception &e) {
                        d.error = "não foi possível ler o XML da NFC-e " + number(q.number) + " (chave " + entry.key +
                                  "): " + serviceErrorText(e);
                    }
                    it = downloads.emplace(entry.key, std::move(d)).first;
                }
                if (!it->second.error.empty()) {
                    fail(i, it->second.error);
                    continue;
                }
                const NFCeFacts &facts = it->second.facts;
                Unproven why = Unproven::None;
                NFCeVerdict verdict = judgeNFCe(entry, facts, q.proof, &why);
                if (verdict == NFCeVerdict::ThisSale) {
                    // The list's status may lag behind a cancellation: its event settles it.
                    if (!cancelledKeys && eventsError.empty()) {
                        try {
                            if (remaining() <= 0)
                                throw platform::Exception(notAnswered);
                            dataplatform::TArrayDFeEventFileXML events;
                            m_screen.busy([&] { events = m_services.events(cnpj, year, month, remaining()); });
                            cancelledKeys.emplace();
                            for (const dataplatform::TDFeEventFileXML &event : events)
                                if (platform::asciiUpper(event.FDescription) == "CANCELAMENTO")
                                    cancelledKeys->insert(fiscal::FisUtil::OnlyNumber(event.FKey));
                        } catch (const std::exception &e) {
                            eventsError = serviceErrorText(e);
                        }
                    }
                    if (!cancelledKeys) {
                        fail(i, eventsError);
                        continue;
                    }
                    entry.cancelled = entry.cancelled || cancelledKeys->count(entry.key) > 0;
                    verdict = judgeNFCe(entry, facts, q.proof, &why);
                }
                NFCeLookup own;
                own.key = entry.key;
                own.facts = facts;
                // Only a mark of the sale that asks shows that the service keeps the marks: a text
                // that merely looks like one, in another emitter's NFC-e, shows nothing.
                if (std::find(q.proof.marks.begin(), q.proof.marks.end(), facts.mark) != q.proof.marks.end())
                    own.mark = facts.mark;
                ownMarkSeen = ownMarkSeen || !own.mark.empty();
                switch (verdict) {
                case NFCeVerdict::ThisSale:
                    own.answer = ListAnswer::ThisSale;
                    results[i] = own;
                    states[i].done = true;
                    break;
                case NFCeVerdict::OtherSale:
                    states[i].other = true;
                    break;
                case NFCeVerdict::NotAuthorisedYet:
                case NFCeVerdict::Cancelled:
                    own.answer =
                        verdict == NFCeVerdict::Cancelled ? ListAnswer::Cancelled : ListAnswer::NotAuthorisedYet;
                    if (!states[i].doubtful)
                        states[i].doubtful = own;
                    break;
                case NFCeVerdict::Unproven:
                    fail(i, unprovenText(why, q.number, entry, facts));
                    break;
                }
            }
        }
    };
    // The attempts' months first, each asked once for every query that needs it; then the months
    // around them, only for the queries whose NFC-e those did not show.
    for (const bool around : {false, true}) {
        std::vector<std::pair<int, int>> months;
        for (const State &state : states)
            if (!state.shown())
                for (const auto &month : around ? state.months.around : state.months.first)
                    if (std::find(months.begin(), months.end(), month) == months.end())
                        months.push_back(month);
        for (const auto &[year, month] : months) {
            std::vector<std::size_t> asking;
            for (std::size_t i = 0; i < queries.size(); ++i) {
                const auto &own = around ? states[i].months.around : states[i].months.first;
                if (!states[i].shown() && std::find(own.begin(), own.end(), std::pair{year, month}) != own.end())
                    asking.push_back(i);
            }
            if (!asking.empty())
                readMonth(year, month, asking);
        }
    }
    for (std::size_t i = 0; i < queries.size(); ++i) {
        if (states[i].done)
            continue;
        if (!results[i].error.empty())
            results[i].answer = ListAnswer::Unavailable;
        else if (states[i].doubtful)
            results[i] = *states[i].doubtful;
        else
            results[i].answer = states[i].other ? ListAnswer::OtherSale : ListAnswer::Absent;
    }
    if (ownMarkSeen && !m_marksKept) {
        m_marksKept = true;
        try {
            m_journal.rememberMarksKept(cnpj);
        } catch (const std::exception &e) {
            m_screen.tell(e.what());
        }
    }
    return results;
}

} // namespace app
