#pragma once

// Names of the texts of the table (resources/texts.tsv) that the program's code asks for, each with its
// Italian id; its English text is the same id plus EnglishOffset. Window captions and control texts
// come from the ids in the .ui files and are not named here. Listed once: the constants and the list
// of all names below are both made from this one list.
#define KORVA_TEXT_IDS(X)                                                                                              \
    /* Shared by several windows */                                                                                    \
    X(SettingsNotSaved, 104)                                                                                           \
    X(CommandFailed, 105)                                                                                              \
    X(ConfigFileToLoadTitle, 106)                                                                                      \
    X(ConfigFileFilter, 107)                                                                                           \
    X(ChosenFileCheckFailed, 108)                                                                                      \
    X(FileNotFoundAfterPath, 109)       /* follows the file's path */                                                  \
    X(FileExistsQuestionAfterPath, 110) /* follows the file's path */                                                  \
    X(FileTooLargeAfterPath, 6736)      /* follows the file's path */                                                  \
    X(FileIsLinkAfterPath, 6737)        /* follows the file's path */                                                  \
    X(ConfigLoaded, 111)                                                                                               \
    X(ConfigLoadedWithErrors, 112)                                                                                     \
    X(ConfigFileToSaveTitle, 113)                                                                                      \
    X(ConfigSaved, 114)                                                                                                \
    X(ConfigSavedWithErrors, 115)                                                                                      \
    /* PC serial settings window */                                                                                    \
    X(PcParityNone, 205)                                                                                               \
    X(PcParityEven, 206)                                                                                               \
    X(PcParityOdd, 207)                                                                                                \
    X(PcHandshakeNone, 210)                                                                                            \
    X(PcHandshakeXonXoff, 211)                                                                                         \
    X(PcHandshakeRtsCts, 212)                                                                                          \
    X(SerialLineOpened, 215)                                                                                           \
    X(SerialLineOpenFailed, 216)                                                                                       \
    /* Status window: the two words, and the caption of bit 0 of each (the others follow in order) */                  \
    X(GeneralStatus, 504)                                                                                              \
    X(GeneralStatusFirstBit, 507)                                                                                      \
    X(DiskStatus, 519)                                                                                                 \
    X(DiskStatusFirstBit, 522)                                                                                         \
    /* Communication configuration window: captions and list entries */                                                \
    X(ComLine, 602)                                                                                                    \
    X(ComLineAsynchronous, 603)                                                                                        \
    X(ComLineI2c, 604)                                                                                                 \
    X(ComBaudRate, 605)                                                                                                \
    X(ComParity, 606)                                                                                                  \
    X(ComParityNone, 607)                                                                                              \
    X(ComParityEven, 608)                                                                                              \
    X(ComParityOdd, 609)                                                                                               \
    X(ComStopBits, 610)                                                                                                \
    X(ComHandshake, 611)                                                                                               \
    X(ComHandshakeNone, 612)                                                                                           \
    X(ComHandshakeRtsCts, 613)                                                                                         \
    X(ComHandshakeXonXoff, 614)                                                                                        \
    X(ComHandshakeXonXoffRepeated, 615)                                                                                \
    X(ComSlaveAddress, 616)                                                                                            \
    X(ComTimeout, 617)                                                                                                 \
    X(ComValuesMissing, 622)                                                                                           \
    /* Clock window */                                                                                                 \
    X(ClockDate, 702)                                                                                                  \
    X(ClockTime, 703)                                                                                                  \
    X(ClockValuesMissing, 707)                                                                                         \
    /* Saving configuration window: captions and list entries */                                                       \
    X(SaveFilePath, 902)                                                                                               \
    X(SaveInsertAction, 903)                                                                                           \
    X(SaveInsertNone, 904)                                                                                             \
    X(SaveInsertVerifyAndFormat, 905)                                                                                  \
    X(SaveInsertFormat, 906)                                                                                           \
    X(SaveGroupTime, 907)                                                                                              \
    X(SaveFileLabel, 908)                                                                                              \
    X(SaveGroupPrefix, 909)                                                                                            \
    X(SaveGroupSuffix, 910)                                                                                            \
    X(SaveValuesMissing, 923)                                                                                          \
    X(SaveFileDuration, 924)                                                                                           \
    X(SaveDurationNone, 925)                                                                                           \
    X(SaveDurationHour, 926)                                                                                           \
    X(SaveDurationDay, 927)                                                                                            \
    X(SaveDurationMonth, 928)                                                                                          \
    X(SaveDurationYear, 929)                                                                                           \
    /* Help document that could not be opened, by the reason the shell gave */                                         \
    X(HelpOutOfMemory, 4900)                                                                                           \
    X(HelpFileNotFound, 4901)                                                                                          \
    X(HelpPathNotFound, 4902)                                                                                          \
    X(HelpInvalidExecutable, 4903)                                                                                     \
    X(HelpAccessDenied, 4904)                                                                                          \
    X(HelpIncompleteAssociation, 4905)                                                                                 \
    X(HelpApplicationBusy, 4906)                                                                                       \
    X(HelpTransactionFailed, 4907)                                                                                     \
    X(HelpTimedOut, 4908)                                                                                              \
    X(HelpLibraryNotFound, 4909)                                                                                       \
    X(HelpNoAssociation, 4910)                                                                                         \
    X(HelpSharingViolation, 4911)                                                                                      \
    X(HelpOtherFailure, 4912)                                                                                          \
    /* A value that cannot travel on the line (%1 the field), and what was therefore not done */                       \
    X(ValueHasControlCharacter, 6100)                                                                                  \
    X(ValueHasPrompt, 6101)                                                                                            \
    X(ValueOutsideWindows1252, 6102)                                                                                   \
    X(ValueTooLong, 6103)                                                                                              \
    X(ValueHasBlank, 6108)                                                                                             \
    X(ConfigurationNotSent, 6104)                                                                                      \
    X(ConfigurationNotSaved, 6105)                                                                                     \
    X(ConfigurationNotLoaded, 6106) /* %1 the file's full path */                                                      \
    X(ClockNotSet, 6107)                                                                                               \
    /* The port: a lost line, and why a port cannot be opened (%1 its name, %2 its path) */                            \
    X(LineLost, 6300)                                                                                                  \
    X(NoPortCanBeOpened, 6301)                                                                                         \
    X(NoPortPresent, 6302)                                                                                             \
    X(PortJoinTheGroup, 6303) /* %3 group, %4 account */                                                               \
    X(PortOnlyTheOwner, 6304) /* %3 owner, %4 group, %5 account */                                                     \
    X(PortUsedByAnother, 6305)                                                                                         \
    X(PortDoesNotRespond, 6306) /* %3 system text */                                                                   \
    X(PortNotASerialDevice, 6307)                                                                                      \
    X(PortNotFound, 6308)                                                                                              \
    X(PortCannotBeOpened, 6309) /* %3 system text */                                                                   \
    X(PortUsedByNamed, 6745)    /* %3 the programs that hold it (PortHolderProcess each) */                            \
    X(PortHolderProcess, 6746)  /* %1 program, %2 process id */                                                        \
    /* The ports file and its skipped lines (%1 line number, %2 the line) */                                           \
    X(PortsFileLinesSkipped, 6400) /* %1 the file */                                                                   \
    X(PortsLineNotComEqualsPath, 6401)                                                                                 \
    X(PortsLineNumberOutOfRange, 6402)                                                                                 \
    X(PortsLineNoPath, 6403)                                                                                           \
    X(PortsLineRelativePath, 6404)                                                                                     \
    X(PortsLineGivenTwice, 6405) /* %3 the Com number */                                                               \
    X(PortsFileUnreadable, 6406)                                                                                       \
    /* Lines that name Com n and its path but whose rest cannot be used (%3 the Com number) */                         \
    X(PortsLineBadSettings, 6740)                                                                                      \
    X(PortsLineBadFlow, 6741)                                                                                          \
    X(PortsLineTooManyWords, 6742)                                                                                     \
    X(PortsLineBadNetworkAddress, 6743)                                                                                \
    /* Traffic log: context menu and saving */                                                                         \
    X(LogCopy, 6650)                                                                                                   \
    X(LogSelectAll, 6651)                                                                                              \
    X(LogSaveAs, 6652)                                                                                                 \
    X(LogSaveTitle, 6653)                                                                                              \
    X(LogSaveFilter, 6654)                                                                                             \
    X(LogSaveFailed, 6655)                                                                                             \
    X(LogSaved, 6656)                                                                                                  \
    /* Device search of the PC serial settings window */                                                               \
    X(FindDeviceQuestion, 6661)                                                                                        \
    X(DeviceFound, 6662) /* %1 port, %2 hardware, %3 firmware */                                                       \
    /* Status line of the main window, the line's loss and return in the traffic log */                                \
    X(StatusPortLine, 6700)       /* %1 Com n, %2 path, %3 line settings, %4 flow control, %5 state */                 \
    X(StatusRawNetworkLine, 6758) /* %1 Com n, %2 network line, %3 state: its settings are the server's */             \
    X(StatusNoPort, 6701)                                                                                              \
    X(StatusAsking, 6702)                                                                                              \
    X(StatusAnswering, 6703)                                                                                           \
    X(StatusAnsweringNoVersions, 6704)                                                                                 \
    X(StatusNoAnswer, 6705)       /* %1 ms, %2 command */                                                              \
    X(StatusRefused, 6706)        /* %1 command, %2 reply */                                                           \
    X(StatusNotUnderstood, 6707)  /* %1 command, %2 reply */                                                           \
    X(StatusNoPrompt, 6708)       /* %1 command, %2 reply */                                                           \
    X(StatusReplyTooLong, 6709)   /* %1 command, %2 bytes */                                                           \
    X(StatusHeld, 6710)           /* %1 command */                                                                     \
    X(StatusCommandTooLong, 6711) /* %1 characters */                                                                  \
    X(StatusPortNotOpen, 6712)                                                                                         \
    X(StatusOpenFailed, 6713)                                                                                          \
    X(StatusWaiting, 6714)                                                                                             \
    X(StatusOtherAdapter, 6715) /* %1 path, %2 adapter */                                                              \
    X(StatusReconnected, 6716)  /* %1 time of day */                                                                   \
    X(LogLineLost, 6717)        /* %1 Com n, %2 path */                                                                \
    X(LogReconnected, 6718)     /* %1 Com n, %2 path, %3 line settings */                                              \
    X(LineLostOnPath, 6719)     /* %1 path */                                                                          \
    /* Who answers after a reconnection: hardware and firmware compared with those heard before the loss */            \
    X(StatusSameDevice, 6730)  /* %1 time of day, %2 hardware, %3 firmware */                                          \
    X(StatusOtherDevice, 6731) /* %1 %2 hardware and firmware now, %3 %4 before */                                     \
    X(StatusUnidentifiedDevice, 6732)                                                                                  \
    X(LogSameDevice, 6733)         /* %1 Com n, %2 hardware, %3 firmware */                                            \
    X(LogOtherDevice, 6734)        /* %1 Com n, %2 %3 now, %4 %5 before */                                             \
    X(LogUnidentifiedDevice, 6735) /* %1 Com n, %2 %3 before */                                                        \
    /* Devices found by the search of the PC serial settings window, to choose from */                                 \
    X(DeviceChoiceCaption, 6720)                                                                                       \
    X(DeviceChoiceLabel, 6721)                                                                                         \
    X(DeviceChoiceOk, 6722)                                                                                            \
    X(DeviceChoiceCancel, 6723)                                                                                        \
    X(DeviceChoiceEntry, 6724)      /* %1 Com n, %2 line settings, %3 hardware, %4 firmware */                         \
    X(DeviceFoundAtRate, 6725)      /* %1 Com n, %2 line settings, %3 hardware, %4 firmware */                         \
    X(NoDeviceFoundAtAnyRate, 6726) /* %1 line settings */                                                             \
    X(FindProgress, 6727)           /* %1 ports done, %2 ports, %3 line settings being tried */                        \
    X(FindStop, 6728)                                                                                                  \
    /* The tooltip of a configuration control whose write got no whole reply */                                        \
    X(WriteOutcomeUnknown, 6757)                                                                                       \
    /* Adapters of the PC serial settings window: their state, and pinning one to its Com number */                    \
    X(PinAdapter, 6750)                                                                                                \
    X(PinAdapterQuestion, 6751) /* %1 Com number, %2 path, %3 ports file */                                            \
    X(PinAdapterDone, 6752)     /* %1 Com number, %2 path, %3 ports file */                                            \
    X(PinWriteFailed, 6753)     /* %1 ports file, %2 the system's words */                                             \
    X(PinPathUnwritable, 6754)                                                                                         \
    X(PinEnvironmentWins, 6755) /* %1 Com number */                                                                    \
    X(PortsPresentNotUsable, 6756)                                                                                     \
    /* Traffic log: times, the bounded view and the session's file */                                                  \
    X(LogShowTimes, 6800)                                                                                              \
    X(LogEntriesDropped, 6801)       /* %1 entries dropped, %2 the session's file */                                   \
    X(LogEntriesDroppedNoFile, 6802) /* %1 entries dropped */                                                          \
    X(LogSessionUnwritable, 6803)    /* %1 file or folder and the reason */                                            \
    /* Commissioning bench: the batch report */                                                                        \
    X(ReportTitle, 6810)                                                                                               \
    X(ReportBatch, 6811)    /* %1 the batch */                                                                         \
    X(ReportOperator, 6812) /* %1 the operators */                                                                     \
    X(ReportGolden, 6813)   /* %1 the golden files */                                                                  \
    X(ReportCounts, 6814)   /* %1 units, %2 passed, %3 failed */                                                       \
    X(ReportTime, 6815)                                                                                                \
    X(ReportPort, 6816)                                                                                                \
    X(ReportAdapter, 6817)                                                                                             \
    X(ReportHardware, 6818)                                                                                            \
    X(ReportFirmware, 6819)                                                                                            \
    X(ReportResult, 6820)                                                                                              \
    X(ReportReasons, 6821)                                                                                             \
    X(ReportPass, 6822)                                                                                                \
    X(ReportFail, 6823)                                                                                                \
    X(ReportFooter, 6824)   /* %1 the record's file name, %2 the page */                                               \
    X(ReportCutLines, 6825) /* %1 lines */                                                                             \
    X(ReportPeriod, 6826)   /* %1 first unit's time, %2 last unit's time */                                            \
    X(ReportNoUnit, 6827)                                                                                              \
    X(ReportUnit, 6828)         /* %1 the unit's row, %2 its port */                                                   \
    X(ReportUnitIdentity, 6829) /* %1 path, %2 adapter, %3 line settings */                                            \
    X(ReportUnitReadings, 6830) /* %1 general, %2 disk status, %3 and %4 clock offset before and after */              \
    X(ReportUnitWritten, 6831)  /* %1 written, %2 perhaps written */                                                   \
    X(ReportUnitValues, 6832)   /* %1 the section, %2 its values */                                                    \
    /* Commissioning window */                                                                                         \
    X(CommissionMenu, 6833)                                                                                            \
    X(CommissionTitle, 6834)                                                                                           \
    X(CommissionGolden, 6835)                                                                                          \
    X(CommissionChoose, 6836)                                                                                          \
    X(CommissionSections, 6837)                                                                                        \
    X(CommissionSectionComm, 6838)                                                                                     \
    X(CommissionSectionSaving, 6839)                                                                                   \
    X(CommissionSectionAll, 6840)                                                                                      \
    X(CommissionOperator, 6841)                                                                                        \
    X(CommissionBatch, 6842)                                                                                           \
    X(CommissionMinFirmware, 6843)                                                                                     \
    X(CommissionClockSync, 6844)                                                                                       \
    X(CommissionMaxClockOffset, 6845)                                                                                  \
    X(CommissionRecord, 6846)                                                                                          \
    X(CommissionCsvRecord, 6847)                                                                                       \
    X(CommissionOnce, 6848)                                                                                            \
    X(CommissionStart, 6849)                                                                                           \
    X(CommissionStop, 6850)                                                                                            \
    X(CommissionReport, 6851)                                                                                          \
    X(CommissionState, 6852)                                                                                           \
    X(CommissionWhy, 6853)                                                                                             \
    X(CommissionWaiting, 6854)                                                                                         \
    X(CommissionWorking, 6855)                                                                                         \
    X(CommissionPorts, 6856)                                                                                           \
    X(CommissionPassed, 6857)                                                                                          \
    X(CommissionFailed, 6858)                                                                                          \
    X(CommissionGoldenTitle, 6859)                                                                                     \
    X(CommissionRecordTitle, 6860)                                                                                     \
    X(CommissionCsvRecordTitle, 6861)                                                                                  \
    X(CommissionReportTitle, 6862)                                                                                     \
    X(CommissionGoldenUnusable, 6863) /* %1 why */                                                                     \
    X(CommissionRecordUnusable, 6864) /* %1 why */                                                                     \
    X(CommissionRecordFailed, 6865)   /* %1 the file and why */                                                        \
    X(CommissionNameUnusable, 6866)                                                                                    \
    X(CommissionMinFirmwareUnusable, 6867)                                                                             \
    X(CommissionMaxOffsetUnusable, 6868)                                                                               \
    X(CommissionChooseFiles, 6869)                                                                                     \
    X(CommissionReportSaved, 6870)  /* %1 the file */                                                                  \
    X(CommissionReportFailed, 6871) /* %1 why */                                                                       \
    X(CommissionStopped, 6872)                                                                                         \
    X(CommissionWatching, 6873)                                                                                        \
    X(CommissionStopping, 6874)                                                                                        \
    X(CommissionHeldPort, 6875)      /* %1 the port */                                                                 \
    X(CommissionPortsUnusable, 6876) /* %1 why */                                                                      \
    X(CommissionNoUnit, 6877)                                                                                          \
    /* Compare window: its columns, marks, file dialogs and outcomes */                                                \
    X(CompareParameter, 6902)                                                                                          \
    X(CompareDevice, 6903)                                                                                             \
    X(CompareDifference, 6904)                                                                                         \
    X(CompareDiffers, 6905)                                                                                            \
    X(CompareSame, 6906)                                                                                               \
    X(CompareNotCompared, 6907)                                                                                        \
    X(CompareFileTitle, 6914)                                                                                          \
    X(CompareFirstFileTitle, 6915)                                                                                     \
    X(CompareSecondFileTitle, 6916)                                                                                    \
    X(CompareSummary, 6917)      /* %1 differing, %2 compared */                                                       \
    X(CompareFileUnusable, 6918) /* %1 the file, %2 what is wrong */                                                   \
    X(CompareDeviceUnread, 6919)                                                                                       \
    X(CompareWriteQuestion, 6920) /* %1 how many */                                                                    \
    X(CompareWritten, 6921)       /* %1 how many */                                                                    \
    X(CompareWriteRefused, 6922)  /* %1 field, %2 value, %3 the fields written before */                               \
    X(CompareNone, 6923)                                                                                               \
    X(CompareReadBackDiffers, 6924) /* %1 field, %2 on the device, %3 written */                                       \
    X(CompareReadBackFailed, 6925)                                                                                     \
    X(CompareNothingToWrite, 6926)                                                                                     \
    X(CompareValueUnwritable, 6927) /* %1 field, %2 what is wrong */                                                   \
    X(CompareChooseFile, 6928)

namespace TextId {

// Makes one definition from one pair: X(ConfigSaved, 114) becomes "inline constexpr int
// ConfigSaved = 114;". The semicolon belongs to this macro because the list puts nothing between
// its entries. With inline, every source file that includes the header shares one constant instead
// of defining its own, and constexpr lets the number serve where the language wants a constant,
// such as a case label. The result is a plain int, so the compiler cannot tell a text id from
// other numbers passed in its place.
#define KORVA_TEXT_ID_CONSTANT(name, id) inline constexpr int name = id;
// An entry added to the list gets its constant here without further work; it needs a backslash at
// its line's end unless it is the last. A name given twice stops the build as a redefinition, but
// two names with the same number compile unnoticed. Named and All cannot be used as entry names,
// since this namespace declares them itself below. Some constants are the start of a run: with
// GeneralStatusFirstBit at 507, the caption of bit 3 is 507 + 3 = 510, so renumbering such an
// entry moves the whole run.
KORVA_TEXT_IDS(KORVA_TEXT_ID_CONSTANT)
#undef KORVA_TEXT_ID_CONSTANT

struct Named
{
    // The constant's own spelling, made by the # operator from the list entry, so renaming an
    // entry changes the constant and this text together. It lets a check say which name lacks its
    // text instead of giving only a number. It points to a string literal, which lasts as long as
    // the program and must be neither freed nor written to. It is an identifier of the code, not
    // the wording shown to the user.
    const char *name;
    // The Italian number, so a check of both languages looks up two ids for each element: for
    // SettingsNotSaved 104, and 104 plus EnglishOffset. Elements stand in list order, which is not
    // numeric order (110 is followed by 6736, 6737 and then 111), so a binary search by id would
    // miss entries. Of a run of status captions only the first is an element, such as 522 for the
    // disk status. The notes on %1 and the like vanish in preprocessing, so an element does not
    // tell how many arguments its text takes.
    int id;
};

// Every name above with its id, for the check that the table holds each one in both languages.
inline constexpr Named All[] = {
#define KORVA_TEXT_ID_ENTRY(name, id) {#name, id},
    KORVA_TEXT_IDS(KORVA_TEXT_ID_ENTRY)
#undef KORVA_TEXT_ID_ENTRY
};

} // namespace TextId
