/*
 * Carries the run from opening graphics through the log file, the scene and the frame loop to
 * shutdown. Graphics comes first, so a failure there returns before the log file is touched.
 */
#include "app/program.h"

#include "app/frame.h"
#include "app/random.h"
#include "app/scene.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "platform/graph/graph.h"

namespace {

int16_t ErrCode = 0;
TextFile LogFile;
RandomSource Random;

// Opens the graphics screen with adapter detection and the driver file from the current
// directory. Returns the GraphResult code.
int16_t StartGraphics() {
    int16_t driver = Detect;
    int16_t mode = 0;
    InitGraph(driver, mode, "");
    return GraphResult();
}

}  // namespace

int RunProgram() {
    ErrCode = StartGraphics();
    if (ErrCode != GraphOk) {
        ConsoleFail(GraphicsFailureStatus);
        ConsoleWrite(GraphicsFailureMessage);
        ConsoleWriteLn(GraphErrorMsg(ErrCode));
        return GraphicsFailureStatus;
    }

    Assign(LogFile, LogFileName);
    if (const uint16_t code = Rewrite(LogFile); code != IoOk) {
        RunError(code);
    }
    Scene scene;
    SetUpScene(scene, Random);

    // The key is tested after a frame, so at least one is shown, and the balls have already been
    // hidden and moved when the loop ends.
    do {
        RunFrame(scene, [] { Delay(FrameDelayMs); });
    } while (!KeyPressed());

    CloseGraph();
    if (const uint16_t code = Close(LogFile); code != IoOk) {
        RunError(code);
    }
    return 0;
}
