#pragma once

namespace danfe
{

class TFisNFe;

// The documents an NF-e component works on. Loading and printing documents come with the
// document items; for now the collection knows its component and holds no document.
class TNotasFiscais
{
public:
    explicit TNotasFiscais(TFisNFe &AFisNFe) : FFisNFe(AFisNFe) {}
    TNotasFiscais(const TNotasFiscais &) = delete;
    TNotasFiscais &operator=(const TNotasFiscais &) = delete;

    TFisNFe &FisNFe() const { return FFisNFe; }
    int Count() const { return 0; }
    void Clear() {}

private:
    TFisNFe &FFisNFe;
};

} // namespace danfe
