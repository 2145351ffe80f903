#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPrintPreviewWidget>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace danfetest
{

// Closes every modal print preview as soon as it shows its pages, so a print that ends in the
// preview returns in a headless test. Counts the previews and keeps what the last one showed.
// Given a size, each preview is first brought to it, as the cashier's screen would.
class FechaPreviews
{
public:
    explicit FechaPreviews(QSize tamanho = {}) : tamanho_(tamanho) { observar(estado_, tamanho_); }
    // A check still queued finds itself switched off and stops.
    ~FechaPreviews() { estado_->ativo = false; }
    FechaPreviews(const FechaPreviews &) = delete;
    FechaPreviews &operator=(const FechaPreviews &) = delete;

    int previews() const { return estado_->previews; }
    int paginas() const { return estado_->paginas; }
    double zoom() const { return estado_->zoom; }
    // How much of the view's width an 80 mm receipt took.
    double larguraDoRecibo() const { return estado_->larguraDoRecibo; }

private:
    struct Estado {
        bool ativo = true;
        int previews = 0;
        int paginas = -1;
        double zoom = -1;
        double larguraDoRecibo = -1;
        QWidget *redimensionada = nullptr;
    };

    static void observar(const std::shared_ptr<Estado> &estado, QSize tamanho)
    {
        QTimer::singleShot(5, [estado, tamanho] {
            if (!estado->ativo)
                return;
            QWidget *janela = QApplication::activeModalWidget();
            auto *preview = janela ? janela->findChild<QPrintPreviewWidget *>() : nullptr;
            if (preview && preview->pageCount() > 0 && tamanho.isValid() && estado->redimensionada != janela) {
                janela->resize(tamanho);
                estado->redimensionada = janela;
            } else if (preview && preview->pageCount() > 0) {
                ++estado->previews;
                estado->paginas = preview->pageCount();
                estado->zoom = preview->zoomFactor();
                const auto *vista = preview->findChild<QAbstractScrollArea *>();
                estado->larguraDoRecibo =
                    estado->zoom * 80 / 25.4 * preview->logicalDpiX() / vista->viewport()->width();
                estado->redimensionada = nullptr;
                janela->close();
            }
            observar(estado, tamanho);
        });
    }

    QSize tamanho_;
    std::shared_ptr<Estado> estado_ = std::make_shared<Estado>();
};

} // namespace danfetest
