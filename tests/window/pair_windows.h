#pragma once

// Both windows as --view opens them, over a pair written to a folder of their
// own, with every dialog answered by a script: where the view's tests start.

#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "frame_view_area.h"
#include "main_window.h"
#include "view_window.h"
#include "window_fixture.h"

struct PairWindows {
    std::unique_ptr<QTemporaryDir> dir;
    ScriptedPrompter prompter;
    std::unique_ptr<PairDocument> document;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<ViewWindow> view;

    QString path(const QString& name) const { return dir->filePath(name); }

    // Writes the pair as pair.bmp and pair.bmp.dib, opens the windows (the
    // view at `size`) and loads the pair with "OK".
    void open(const hueloft::Image& main, const hueloft::Image& state, QSize size) {
        dir = std::make_unique<QTemporaryDir>();
        WritePicture(path("pair.bmp"), main);
        WritePicture(path("pair.bmp.dib"), state);
        prompter = ScriptedPrompter();
        document = std::make_unique<PairDocument>();
        form = std::make_unique<TForm1>(*document);
        form->setPrompter(prompter);
        view = std::make_unique<ViewWindow>(*document, *form);
        view->resize(size);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        loadPair();
    }
    void loadPair() {
        form->path_bmp->setText(path("pair.bmp"));
        form->path_dib->setText(path("pair.bmp.dib"));
        form->but_ok->click();
        QVERIFY(prompter.boxes.empty());
    }
    // Every dialog the test opened was answered; the windows close.
    void close() {
        QCOMPARE(prompter.unanswered, 0);
        view.reset();
        form.reset();
        document.reset();
        dir.reset();
    }

    // What the view's status line says with the pointer on a view pixel
    // (moved there from the pixel below, so that the line is written anew).
    QString statusAt(QPoint viewPixel) const {
        QTest::mouseMove(view->area->viewport(), pointOf(viewPixel + QPoint(0, 1)));
        QTest::mouseMove(view->area->viewport(), pointOf(viewPixel));
        return view->status->text();
    }
    // The middle of a view pixel, in the viewport.
    QPoint pointOf(QPoint viewPixel) const {
        const int zoom = view->area->zoom();
        return view->area->viewportPointOf(viewPixel) + QPoint(zoom / 2, zoom / 2);
    }
};
