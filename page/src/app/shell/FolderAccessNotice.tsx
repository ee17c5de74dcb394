// Tells the writer when the Plays folder's lasting access could not be kept for the next launch.
// The open session goes on working: this is about reopening the folder next time, nothing more.
import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../storage/error-text';
import type { FolderAccessIssue } from '../../storage/records';
import { Button } from '../../ui/controls/Button';
import { useSystemWords } from '../../ui/kit-context';
import { Sheet } from '../../ui/sheet/Sheet';
import { useToast } from '../../ui/toast/ToastHost';

/** What the notice asks of the host: the command client's `folderAccess`. */
export interface FolderAccessPort {
  state(): Promise<FolderAccessIssue | null>;
  retry(): Promise<void>;
  onState(cb: (issue: FolderAccessIssue | null) => void): Promise<() => void>;
}

const withoutCode = (text: string) => text.replace(/^E-FOLDER-ACCESS:\s*/, '');
const keyOf = (issue: FolderAccessIssue) => `${issue.path}:${issue.message}`;

export function FolderAccessNotice({ access, chooseFolder }: { access: FolderAccessPort; chooseFolder: () => void }) {
  const toast = useToast();
  const words = useSystemWords();
  const [issue, setIssue] = useState<FolderAccessIssue | null>(null);
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const told = useRef<string | null>(null);

  useEffect(() => {
    let live = true;
    let heard = 0;
    let stop: (() => void) | null = null;
    access
      .onState((next) => {
        if (!live) return;
        heard++;
        setIssue(next);
      })
      .then(
        (unlisten) => {
          if (!live) return unlisten();
          stop = unlisten;
          // An event that lands while the question is out is newer than its answer.
          const asked = heard;
          access.state().then(
            (now) => {
              if (live && heard === asked) setIssue(now);
            },
            () => undefined,
          );
        },
        () => undefined,
      );
    return () => {
      live = false;
      stop?.();
    };
  }, [access]);

  useEffect(() => {
    if (issue === null) {
      if (told.current !== null) toast({ kind: 'ok', title: 'Folder access saved' });
      told.current = null;
      setOpen(false);
      return;
    }
    const key = keyOf(issue);
    if (told.current === key) return;
    told.current = key;
    toast({
      kind: 'error',
      title: 'Folder access needs attention',
      detail: 'Vorlandine could not keep access for the next launch.',
      code: 'E-FOLDER-ACCESS',
      ms: 0,
      action: {
        label: 'Keep Folder Access…',
        run: () => {
          setFailure(null);
          setOpen(true);
        },
      },
    });
  }, [issue, toast]);

  const tryAgain = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await access.retry();
      // The host then announces the cleared issue, which says so.
      setOpen(false);
    } catch (e) {
      setFailure(withoutCode(errorText(e)));
    } finally {
      setBusy(false);
    }
  };

  if (!open || issue === null) return null;
  return (
    <Sheet
      title="Keep access to your Plays folder"
      width={520}
      labelledBy="folder-access-title"
      onClose={() => {
        if (!busy) setOpen(false);
      }}
      footer={
        <>
          <Button disabled={busy} onClick={() => setOpen(false)}>
            Close
          </Button>
          <span className="sheet__spacer" />
          <Button
            disabled={busy}
            onClick={() => {
              setOpen(false);
              chooseFolder();
            }}
          >
            Choose Folder…
          </Button>
          <Button treatment="primary" disabled={busy} onClick={() => void tryAgain()}>
            Try Again
          </Button>
        </>
      }
    >
      <p>Vorlandine needs permission to reopen your Plays folder next time.</p>
      <p>{withoutCode(issue.message)}</p>
      <p>{`Try saving access again, or choose the folder in ${words.folderPanel}.`}</p>
      <p id="folder-access-failure" role="status" aria-live="polite">
        {failure ?? ''}
      </p>
    </Sheet>
  );
}
