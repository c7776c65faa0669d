#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>
#include <QStringList>
#include <QWidget>

#include "pair_files.h"
#include "region_parameters.h"
#include "tim_files.h"
#include "transfer_commands.h"
#include "workspace.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class BitmapFileDialog;
class ModalPrompter;
class PairWatcher;
class Prompter;
class SpinArrows;

// Hueloft's one window: the picture pair's paths, the pair commands, and the
// groups "Palette" and "Image" with their fields and transfer commands. It
// holds only its controls and handlers; the working images are program-wide
// (Images below). Every control is reachable by its name, as objectName too.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Who answers the file dialogs and the error box; a modal prompter unless
    // replaced (tests). The prompter must outlive its use.
    void setPrompter(Prompter& prompter);

    // Words a row of a frame buffer file named in path_bmp, 1 to 32768
    // (1024 unless set, for instance from the command line).
    void setFrameBufferWidth(int words);
    int frameBufferWidth() const { return fbWidth_; }

    // Header and picture pair
    QLabel* lab_head;
    QLabel* lab_c;
    QLabel* lab_bmp;
    QLabel* lab_dib;
    QLineEdit* path_bmp;
    QLineEdit* path_dib;
    QPushButton* browse_bmp;
    QPushButton* browse_dib;
    QPushButton* but_ok;
    QPushButton* but_save;
    QPushButton* but_saveas;
    QCheckBox* ch_color;

    // Group "Palette"
    QGroupBox* gr_pal;
    QLabel* lab_palx;
    QLabel* lab_paly;
    QLineEdit* pal_x;
    SpinArrows* ud_palx;
    QLineEdit* pal_y;
    SpinArrows* ud_paly;
    QPushButton* pal_get8;
    QPushButton* pal_get4;
    QPushButton* pal_put8;
    QPushButton* pal_put4;

    // Group "Image"
    QGroupBox* gr_img;
    QLabel* lab_imgx;
    QLabel* lab_imgy;
    QLabel* lab_imgw;
    QLabel* lab_imgh;
    QLineEdit* img_x;
    SpinArrows* ud_imgx;
    QLineEdit* img_y;
    SpinArrows* ud_imgy;
    QLineEdit* img_w;
    SpinArrows* ud_imgw;
    QLineEdit* img_h;
    SpinArrows* ud_imgh;
    QPushButton* img_put8;
    QPushButton* img_put4;
    QPushButton* img_get8;
    QPushButton* img_get4;
    QPushButton* img_put15;
    QPushButton* img_put24;
    QPushButton* img_get15;
    QPushButton* img_get24;

    // The two dialogs every command shares
    BitmapFileDialog* open_file;
    BitmapFileDialog* save_file;

    // Handlers
    void FormCreate();
    void browse_bmpClick();
    void browse_dibClick();
    void but_okClick();
    void but_saveClick();
    void but_saveasClick();
    void ch_colorClick();
    void pal_get8Click();
    void pal_get4Click();
    void pal_put8Click();
    void pal_put4Click();
    void img_get8Click();
    void img_get4Click();
    void img_put8Click();
    void img_put4Click();
    void img_get15Click();
    void img_put15Click();
    void img_get24Click();
    void img_put24Click();

    // Loads the files "OK" last loaded again, whatever the path fields hold
    // now; nothing before the first load.
    void reloadPair();

    // TIM files placed at their own places, as tim-put places them, guarded
    // like every command and remembered for the view's status line. The view
    // window's "Place TIM..." asks for one file; a drop can hand over many.
    void placeTimClick();
    void placeTimFiles(const std::vector<std::string>& paths);

    Prompter& prompter() const { return *prompter_; }

    // The files the pair was loaded from changed on disk: loads them again
    // unless the pair has unsaved changes, which it then marks.
    void pairFileChanged();
    PairWatcher* watcher() const { return watcher_; }

signals:
    // After every command, whether it ended well or not: the pair may have
    // changed (a failed put can leave some pixels written).
    void pairTouched();
    // The loaded files changed on disk (and were loaded again, or not).
    void pairChangedOnDisk();

private:
    void setUpWindow();
    void createHeader();
    void createPairRow();
    void createPairCommands();
    void createPaletteGroup();
    void createImageGroup();
    void createDialogs();
    void setTabChain();
    void connectHandlers();
    void watchFiles();

    // Runs one command; any failure ends it with ShowError and nothing else.
    template <typename Work>
    void guarded(Work&& work);
    void runTransfer(void (*command)(hueloft::CommandEnv&));
    void placeAndRemember(const std::vector<std::string>& paths);
    void ShowError();

    // Where the pair lives as the path fields name it now.
    hueloft::PairLocation pairLocation() const;
    void loadPair(const hueloft::PairLocation& where);

    std::unique_ptr<ModalPrompter> modalPrompter_;
    Prompter* prompter_;
    int fbWidth_ = hueloft::kDefaultFrameBufferWidth;
    PairWatcher* watcher_ = nullptr;
};

// The region fields and "Use Palette" of a window, as the transfer commands
// read and rewrite them.
class WindowFields final : public hueloft::RegionFields {
public:
    explicit WindowFields(TForm1& form) : form_(form) {}
    std::string text(Field field) const override;
    void setText(Field field, const std::string& text) override;
    bool usePalette() const override;

private:
    QLineEdit* edit(Field field) const;
    TForm1& form_;
};

// The program's window, set by the program entry.
extern TForm1* Form1;

// The three working images; FormCreate makes them anew.
extern hueloft::Workspace Images;

// The pair as it was last loaded or saved: the name it goes by (with the
// format of a savestate: "slot1.sav (DuckStation state)") and the revisions
// its pictures had then, so that unsaved changes can be told; the files it
// was loaded from, with the revisions the pictures had when they last
// matched those files (loaded, or saved back there); and whether those files
// changed on disk without being loaded again.
struct PairStatus {
    QString name;
    std::uint64_t mainRevision = 0;
    std::uint64_t stateRevision = 0;
    std::optional<hueloft::PairLocation> files;
    bool oneFile = false;  // a savestate or a frame buffer file: no DIB file
    std::uint64_t filesMainRevision = 0;
    std::uint64_t filesStateRevision = 0;
    // The TIMs placed since the pair was loaded, in the order placed.
    std::vector<hueloft::PlacedTim> placedTims;
    bool changedOnDisk = false;

    void recordLoaded(const hueloft::PairLocation& where);
    void recordSaved(const hueloft::PairLocation& where);
    bool hasUnsavedChanges() const;
    bool differsFromFiles() const;
    // The loaded files' paths: the savestate or frame buffer file, or both BMP files.
    QStringList fileNames() const;
    bool sameFiles(const hueloft::PairLocation& where) const;
};
extern PairStatus LoadedPair;

// What the DIB: field shows once a main picture's path is chosen: the state
// picture's path, or nothing for a savestate or a frame buffer file, which
// hold both.
QString StatePathShownFor(const QString& bmpPath);

// The program's icon in 48 x 48 and 32 x 32.
QIcon HueloftIcon();
