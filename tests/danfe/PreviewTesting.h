#pragma once

#include <QApplication>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace danfetest
{

// Closes every modal print preview as soon as it shows its pages, so a print that ends in the
// preview returns in a headless test. Counts the previews and keeps what the last one showed.
class FechaPreviews
{
public:
    FechaPreviews() { observar(estado_); }
    // A check still queued finds itself switched off and stops.
    ~FechaPreviews() { estado_->ativo = false; }
    FechaPreviews(const FechaPreviews &) = delete;
    FechaPreviews &operator=(const FechaPreviews &) = delete;

    int previews() const { return estado_->previews; }
    int paginas() const { return estado_->paginas; }
    QPrintPreviewWidget::ZoomMode zoom() const { return estado_->zoom; }

private:
    struct Estado {
        bool ativo = true;
        int previews = 0;
        int paginas = -1;
        QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
    };

    static void observar(const std::shared_ptr<Estado> &estado)
    {
        QTimer::singleShot(5, [estado] {
            if (!estado->ativo)
                return;
            QWidget *janela = QApplication::activeModalWidget();
            auto *preview = janela ? janela->findChild<QPrintPreviewWidget *>() : nullptr;
            if (preview && preview->pageCount() > 0) {
                ++estado->previews;
                estado->paginas = preview->pageCount();
                estado->zoom = preview->zoomMode();
                janela->close();
            }
            observar(estado);
        });
    }

    std::shared_ptr<Estado> estado_ = std::make_shared<Estado>();
};

} // namespace danfetest
