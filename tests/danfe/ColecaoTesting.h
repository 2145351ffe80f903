#pragma once

#include "danfe/TFisNFe.h"
#include "danfe/TNotasFiscais.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace danfetest
{

// The sample documents of this folder and those the NF-e reader's tests already keep.
inline std::string amostra(std::string_view nome)
{
    return std::string(PDV_TEST_DATA_DIR) + "/" + std::string(nome);
}
inline std::string amostraDoLeitor(std::string_view nome)
{
    return std::string(PDV_SOURCE_DIR) + "/tests/fiscal/data/" + std::string(nome);
}
// A report template as the program installs it beside itself.
inline std::string modelo(std::string_view nome)
{
    return std::string(PDV_SOURCE_DIR) + "/danfe/report/" + std::string(nome);
}
inline std::string textoDe(const std::string &caminho)
{
    return platform::loadTextFile(caminho);
}

// The document with vehicle, medicine, weapon and fuel items, references, a contingency
// emission and approximate taxes, loaded through the collection.
class DocumentoDetalhado : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(amostra("nfe-detalhes-contingencia.xml")));
        ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
    }
    fiscal::TNFe &doc() { return nfe.NotasFiscais().Items(0).NFe(); }

    danfe::TFisNFe nfe;
};

} // namespace danfetest
