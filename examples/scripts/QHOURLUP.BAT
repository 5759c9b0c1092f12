@ECHO OFF
REM QHOURLUP.BAT: a BBS node's event loop around QHOUR and FAXPOST.
REM The shell loop qhour-loop.sh beside it does the same on POSIX systems.
REM
REM QHOUR waits for the next quarter hour and sets ERRORLEVEL to
REM 10 x hour + minute / 6 (0 to 239): 02:30 gives 25, 17:00 gives 170.
REM IF ERRORLEVEL n holds for n OR MORE, so a window of levels is tested
REM as IF ERRORLEVEL a IF NOT ERRORLEVEL b. Every decision is made right
REM after QHOUR, before a job can change ERRORLEVEL.
REM
REM Settings: the node directory (FAXPEND.LST, INFILE, QHOUR.TIM), the fax
REM package directory and its FAXPOST type, and the host BBS's control
REM directory (FAXPOST writes its notices to ..\DATA\MSGS beside it).
REM
REM Programs and job batch files run only from the folders named here, in
REM full: a bare QHOUR or CALL NIGHTLY.BAT would be found in the node
REM directory first, which callers can write to. Keep VELMAR (QHOUR and
REM FAXPOST) and JOBS (NIGHTLY.BAT, HOURLY.BAT, QUARTER.BAT) writable only
REM by the sysop (on Windows: by Administrators), never inside the node
REM directory.
SET VELMAR=C:\VELMAR
SET JOBS=C:\VELMAR\JOBS
SET FAXDIR=C:\BGFAX
SET FAXTYPE=7
SET SBBSCTRL=C:\SBBS\CTRL
C:
CD \SBBS\NODE1

:LOOP
%VELMAR%\QHOUR
SET QHNIGHT=
SET QHHOUR=
REM 03:00 to 03:05 (level 30): the nightly job.
IF ERRORLEVEL 30 IF NOT ERRORLEVEL 31 SET QHNIGHT=Y
REM The first six minutes of any hour (levels 0, 10, 20 ... 230): the
REM hourly job. %%H0 and %%H1 make 00 and 01, 10 and 11 ... 230 and 231.
REM (Two lines: a DOS command line holds at most 127 characters.)
FOR %%H IN (0 1 2 3 4 5 6 7 8 9 10 11) DO IF ERRORLEVEL %%H0 IF NOT ERRORLEVEL %%H1 SET QHHOUR=Y
FOR %%H IN (12 13 14 15 16 17 18 19 20 21 22 23) DO IF ERRORLEVEL %%H0 IF NOT ERRORLEVEL %%H1 SET QHHOUR=Y

IF "%QHNIGHT%"=="Y" IF EXIST %JOBS%\NIGHTLY.BAT CALL %JOBS%\NIGHTLY.BAT
IF "%QHHOUR%"=="Y" IF EXIST %JOBS%\HOURLY.BAT CALL %JOBS%\HOURLY.BAT
REM Every quarter hour: the quarter-hourly job, then the queued faxes.
IF EXIST %JOBS%\QUARTER.BAT CALL %JOBS%\QUARTER.BAT
%VELMAR%\FAXPOST %FAXDIR% /T=%FAXTYPE%
IF ERRORLEVEL 1 ECHO FAXPOST purged stale files from INFILE, or reported an error.
REM Ctrl-Break, answered Y at "Terminate batch job", ends the loop.
GOTO LOOP
