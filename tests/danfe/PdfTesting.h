#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

// Reading back what a print wrote into a PDF file, with the poppler tools.
namespace danfetest
{

inline std::string executar(const QString &programa, const QStringList &argumentos)
{
    QProcess processo;
    processo.start(programa, argumentos);
    if (!processo.waitForFinished(20000) || processo.exitCode() != 0)
        return "<" + programa.toStdString() + " falhou: " + processo.readAllStandardError().toStdString() +
               ">";
    return processo.readAllStandardOutput().toStdString();
}

// The text of a PDF laid out as printed, every run of blanks made one, so a check reads like
// the printed line.
inline std::string textoDoPdf(const std::string &arquivo)
{
    const std::string bruto = executar("pdftotext", {"-layout", QString::fromStdString(arquivo), "-"});
    std::string texto;
    for (char c : bruto) {
        if (c == ' ' && !texto.empty() && texto.back() == ' ')
            continue;
        texto += c;
    }
    return texto;
}

inline std::string infoDoPdf(const std::string &arquivo)
{
    return executar("pdfinfo", {QString::fromStdString(arquivo)});
}

} // namespace danfetest
