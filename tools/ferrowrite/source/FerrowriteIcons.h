#ifndef FERROWRITEICONS_H
#define FERROWRITEICONS_H

// GIF data of the program's icons and of the About picture, compiled at build
// time from the pixel art in tools/ferrowrite/icons/IconArt.txt.

extern const unsigned char g_gifOpen[];
extern const unsigned char g_gifReadData[];
extern const unsigned char g_gifQuit[];
extern const unsigned char g_gifClearData[];
extern const unsigned char g_gifWriteData[];
extern const unsigned char g_gifVerifyData[];
extern const unsigned char g_gifSaveAs[];
extern const unsigned char g_gifAbout[];
extern const unsigned char g_gifDeviceList[];
extern const unsigned char g_gifHelp[];
extern const unsigned char g_gifInfo[];
extern const unsigned char g_gifDigitalIO[];
extern const unsigned char g_gifSmallWindow[];
extern const unsigned char g_gifWindow[];
extern const unsigned char g_gifEditByte[];
extern const unsigned char g_gifOptimize[];
extern const unsigned char g_gifAboutPicture[];

#endif
