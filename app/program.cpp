#include "app/program.h"

#include "app/frame.h"
#include "app/random.h"
#include "app/scene.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/graph.h"

namespace {

int16_t ErrCode = 0;
TextFile LogFile;
RandomSource Random;

}  // namespace

int16_t StartGraphics() {
    int16_t driver = Detect;
    int16_t mode = 0;
    InitGraph(driver, mode, "");
    return GraphResult();
}

int RunProgram() {
    ErrCode = StartGraphics();
    if (ErrCode != GraphOk) {
        ConsoleWrite(GraphicsFailureMessage);
        ConsoleWriteLn(GraphErrorMsg(ErrCode));
        return 0;
    }

    Assign(LogFile, LogFileName);
    if (const uint16_t code = Rewrite(LogFile); code != IoOk) {
        RunError(code);
    }
    SetUpScene(Random);

    do {
        RunFrame([] { Delay(FrameDelayMs); });
    } while (!KeyPressed());

    CloseGraph();
    if (const uint16_t code = Close(LogFile); code != IoOk) {
        RunError(code);
    }
    return 0;
}
