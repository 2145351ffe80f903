/*
 * Helpers shared by the report tests: three in-memory datasets with the fields the sample
 * templates refer to, a way to bind them to a Report, readers for the printed lines and items of
 * prepared pages, and a minimal one-band template builder. A Datasets object holds one product row
 * as soon as it is built. Calling fill again runs createDataSet on each dataset before appending,
 * and the result is then bound with bind.
 */
#pragma once

#include "platform/report/Dataset.h"
#include "platform/report/PreparedPage.h"
#include "platform/report/Report.h"

#include <algorithm>
#include <string>
#include <vector>

namespace reporttest
{

using namespace platform::report;

inline std::string dataPath(const std::string &name)
{
    // PDV_TEST_DATA_DIR must name a string at compile time, and the name is joined with a slash:
    // dataPath("receipt.fr3") gives that directory followed by "/receipt.fr3".
    return std::string(PDV_TEST_DATA_DIR) + "/" + name;
}

// A few of the datasets the receipts read, with the fields the sample templates use.
struct Datasets {
    Dataset emitente{"Emitente"};
    Dataset produtos{"DadosProdutos"};
    Dataset parametros{"Parametros"};

    // Parametros.Imagem is declared as text and LogoCarregado as a blob; the error tests depend on
    // Imagem not being an image field and on Emitente having no Telefone.
    Datasets()
    {
        emitente.addField("CNPJ", FieldType::Text, 18);
        emitente.addField("XNome", FieldType::Text, 60);
        emitente.addField("XLgr", FieldType::Text, 60);
        produtos.addField("CProd", FieldType::Text, 60);
        produtos.addField("XProd", FieldType::Text, 120);
        produtos.addField("QCom", FieldType::Float);
        produtos.addField("VUnCom", FieldType::Float);
        produtos.addField("dVal", FieldType::DateTime);
        parametros.addField("Mensagem0", FieldType::Text, 60);
        parametros.addField("Imagem", FieldType::Text, 256);
        parametros.addField("QtdeItens", FieldType::Integer);
        parametros.addField("LogoCarregado", FieldType::Blob);
        // One product row by default, so a plain Datasets can be bound at once.
        fill(1);
    }

    // Emitente and Parametros always get exactly one row; products are numbered from 1, so item 3
    // has CProd "P3", QCom 3 and VUnCom 2.5. With items 0 Produtos has no rows while QtdeItens is
    // 0.
    void fill(int items, const std::string &mensagem = "")
    {
        emitente.createDataSet();
        emitente.append();
        emitente.setText("CNPJ", "12.345.678/0001-95");
        emitente.setText("XNome", "Mercado Boa Vista Ltda");
        emitente.post();
        produtos.createDataSet();
        for (int i = 1; i <= items; ++i) {
            produtos.append();
            produtos.setText("CProd", "P" + std::to_string(i));
            produtos.setText("XProd", "Produto número " + std::to_string(i));
            produtos.setFloat("QCom", i);
            produtos.setFloat("VUnCom", 2.5);
            produtos.post();
        }
        parametros.createDataSet();
        parametros.append();
        parametros.setText("Mensagem0", mensagem);
        parametros.setInteger("QtdeItens", items);
        parametros.post();
    }

    void bind(Report &report)
    {
        // Cleared first, so binding the same Report again starts from no datasets.
        report.clearDatasets();
        report.addDataset(emitente);
        report.addDataset(produtos);
        report.addDataset(parametros);
    }
};

inline std::vector<std::string> allLines(const Report &report)
{
    std::vector<std::string> out;
    // Pages in prepared order, each page's lines in the order textLines gives them.
    for (const auto &page : report.preparedPages())
        for (auto &line : page.textLines())
            out.push_back(line);
    return out;
}

inline bool contains(const std::vector<std::string> &lines, const std::string &text)
{
    // Matches a whole line exactly, not a substring.
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

inline const PreparedItem *item(const PreparedPage &page, const std::string &name)
{
    // Returns the first item with exactly that name, or nullptr when there is none. The pointer
    // points into page.items, so it is valid only while the page lives.
    for (const auto &i : page.items)
        if (i.name == name)
            return &i;
    return nullptr;
}

// A one-band template around `objects` (a JSON array text), for the cases that need no more.
inline std::string singleBand(const std::string &objects, const std::string &variables = "{}")
{
    // Arguments are spliced in unescaped, so each must already be valid JSON; the default "{}" is
    // an empty variables object. The page is 80 wide, continuous, with zero margins.
    return R"({"format": "pdv-report", "version": 1,
  "page": {"width": 80, "continuous": true, "margins": {"left": 0, "top": 0, "right": 0, "bottom": 0}},
  "variables": )" +
           variables + R"(,
  "bands": [{"type": "data", "name": "Corpo", "height": 5, "objects": )" +
           objects + "}]}";
}

} // namespace reporttest
