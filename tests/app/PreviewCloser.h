#pragma once

#include <QApplication>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QWidget>

#include <memory>

// Closes each modal print preview as soon as it shows its pages, counting the previews and the
// pages the last one showed.
class PreviewCloser
{
public:
    PreviewCloser() { watch(); }
    ~PreviewCloser() { *m_alive = false; }
    PreviewCloser(const PreviewCloser &) = delete;
    PreviewCloser &operator=(const PreviewCloser &) = delete;

    int previews() const { return m_previews; }
    int pages() const { return m_pages; }

private:
    void watch()
    {
        std::shared_ptr<bool> alive = m_alive;
        QTimer::singleShot(50, [this, alive] {
            if (!*alive)
                return;
            QWidget *window = QApplication::activeModalWidget();
            auto *preview = window ? window->findChild<QPrintPreviewWidget *>() : nullptr;
            if (preview && preview->pageCount() > 0) {
                ++m_previews;
                m_pages = preview->pageCount();
                window->close();
            }
            watch();
        });
    }

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_previews = 0;
    int m_pages = 0;
};
