// lept-yardstick IMAGE: the least a page reader has to do, done by Leptonica alone: decode
// the picture, make it one bit deep and find its 8-connected components. Prints the
// component count. The process benchmark runs it beside tavrix as the yardstick.
#include <leptonica/allheaders.h>

#include <cstdio>



int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lept-yardstick IMAGE\n");
        return 2;
    }
    setMsgSeverity(L_SEVERITY_NONE);
    PIX* pix = pixRead(argv[1]);
    if (!pix) return 3;
    PIX* binary = pixConvertTo1(pix, 180);
    BOXA* boxes = binary ? pixConnComp(binary, nullptr, 8) : nullptr;
    const int n = boxes ? boxaGetCount(boxes) : -1;
    std::printf("%d\n", n);
    boxaDestroy(&boxes);
    pixDestroy(&binary);
    pixDestroy(&pix);
    return n < 0 ? 1 : 0;
}
