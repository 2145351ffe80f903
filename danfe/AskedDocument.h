#pragma once

#include <string>
#include <string_view>

namespace fiscal
{
class TEventoNFe;
class TinutNFe;
} // namespace fiscal

// Whether what a print loaded is the one document it was asked for, by the access key it was
// asked with: a service that answers another document, or a file that holds a second one, must
// never reach the printer. Each check raises platform::Exception when the document is not the one
// asked for, saying which key was asked for and what came instead.
namespace danfe
{

class TNotasFiscais;

// The collection holds exactly one NF-e: the one of `Chave`, whose protocol, when it has one,
// names `Chave` too.
void requireAskedNFe(const TNotasFiscais &Notas, const std::string &Chave);

// `Texto`, an event (`Tipo` "EVENTO") or a voiding ("INUTILIZACAO") that was asked for by `Chave`,
// holds one document of its kind at most: a file that holds two reads as neither, and the cashier
// learns what came instead.
void requireSingleDocument(std::string_view Texto, const std::string &Tipo, const std::string &Chave);

// `Texto` (what `Evento` was read from) holds one event and at most one registration, both of
// the NF-e `Chave` where they name one.
void requireAskedEvent(std::string_view Texto, const fiscal::TEventoNFe &Evento, const std::string &Chave);

// A voiding has no access key of its own: the one asked for is the voiding of the number that
// `Chave` holds. `Texto` (what `Inutilizacao` was read from) holds one voiding, of a range that
// holds that number, in the state, CNPJ, model and series of `Chave`; its return, when it has
// one, names the same range.
void requireAskedVoiding(std::string_view Texto, const fiscal::TinutNFe &Inutilizacao, const std::string &Chave);

} // namespace danfe
