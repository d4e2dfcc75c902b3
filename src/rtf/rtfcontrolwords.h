#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// The control words the RTF reader knows, and what each one does.

enum class Dest : quint8 {
    Normal,     // document text
    Skip,       // everything up to the group's end is dropped
    FontTable,  // \fonttbl and its entries
    ColorTable, // \colortbl
    Picture,    // \pict
    ListDef,    // \pn: the numbering of the paragraphs that follow
    ListGlyph,  // \pntxtb inside \pn: the bullet character
    Upr,        // \upr: the ANSI copy of a text whose \ud copy follows
};

enum class Op : quint8 {
    Destination,
    SkipDestination,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Font,
    FontSize,
    Color,
    Background,
    Super,
    Sub,
    NoSuperSub,
    Plain,
    Pard,
    Par,
    Line,
    Tab,
    Char,
    Uc,
    Unicode,
    Align,
    LeftIndent,
    RightIndent,
    FirstIndent,
    SpaceBefore,
    SpaceAfter,
    AnsiCodePage,
    DocumentCharset,
    DefaultFont,
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
    PictureType,
    PicWidth,
    PicHeight,
    PicGoalWidth,
    PicGoalHeight,
    PicScaleX,
    PicScaleY,
    ListBullet,
    ListBody,
    ListNumbering,
    ListOverride,
};

enum PictureKind { PictureOther, PicturePng, PictureJpeg };

struct Command
{
    Op op;
    int arg = 0;
};

// The command of a control word; null for a word the reader does not know.
const Command *findControlWord(QByteArrayView word);
