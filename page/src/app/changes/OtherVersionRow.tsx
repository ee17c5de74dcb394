// A copy a sync service left beside a file: compared with the writer's file, kept instead of it,
// or moved to the trash, each behind a question.
import { useEffect, useState } from 'react';
import { errorText } from '../../storage/error-text';
import { isDocumentPath, isScriptPath, type ChangesLook } from '../../review/look';
import { conflictOriginal } from '../../workspace/names';
import { Button } from '../../ui/controls/Button';
import { Alert } from '../../ui/sheet/Alert';
import { otherVersionName } from './changes-logic';
import { Comparison, type PageDrawer } from './redline-views';
import { useChangeStatus } from './change-status';

export interface OtherVersionProps {
  path: string;
  look: ChangesLook;
  loadOther(path: string): Promise<{ theirs: string; ours: string } | null>;
  onKeepOther(path: string): Promise<boolean>;
  onTrashOther(path: string): Promise<boolean>;
  scriptPage?: PageDrawer;
  documentPage?: PageDrawer;
  /** The sentence for moving to the trash, in this system's words. */
  trashWords: { title: string; body: string; confirm: string; action: string };
}

const originalOf = (path: string) => conflictOriginal(path.split('/').pop() ?? path);

type Loaded = { state: 'loading' } | { state: 'none' } | { state: 'failed'; error: string } | { state: 'done'; theirs: string; ours: string };

export function OtherVersionRow(props: OtherVersionProps) {
  const { path } = props;
  const [open, setOpen] = useState(false);
  const [loaded, setLoaded] = useState<Loaded>({ state: 'loading' });
  const [again, setAgain] = useState(0);
  const [asking, setAsking] = useState<'keep' | 'trash' | null>(null);
  useEffect(() => {
    if (!open) return;
    let live = true;
    setLoaded({ state: 'loading' });
    props.loadOther(path).then(
      (got) => live && setLoaded(got ? { state: 'done', ...got } : { state: 'none' }),
      (e: unknown) => live && setLoaded({ state: 'failed', error: errorText(e) }),
    );
    return () => {
      live = false;
    };
    // Read once when opened, and again on Try Again.
  }, [open, path, again]);
  const said = !open
    ? ''
    : loaded.state === 'loading'
      ? `Reading the other version of ${path}…`
      : loaded.state === 'done'
        ? `Comparison ready for ${path}.`
        : loaded.state === 'none'
          ? `The other version of ${path} could not be read.`
          : `Could not read the other version of ${path}. ${loaded.error}`;
  useChangeStatus(`other:${path}`, said, loaded.state !== 'loading');
  const original = originalOf(path);
  const file = path.split('/').pop() ?? path;
  return (
    <li className="other-version">
      <Button treatment="borderless" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {otherVersionName(path, originalOf)}
        <span className="change-hint">{' left by a sync'}</span>
      </Button>
      {open && (
        <div className="other-version__detail">
          <section className="change-compare" tabIndex={0} aria-label={`How the copy differs from ${original ?? path}`}>
            {loaded.state === 'loading' && <p className="change-hint">Loading…</p>}
            {loaded.state === 'none' && <p className="change-hint">This one could not be read.</p>}
            {loaded.state === 'failed' && (
              <p role="alert">
                {`Could not read this comparison. ${loaded.error}`}{' '}
                <Button size="small" onClick={() => setAgain((n) => n + 1)}>
                  Try Again
                </Button>
              </p>
            )}
            {loaded.state === 'done' && (
              <Comparison
                before={loaded.ours}
                after={loaded.theirs}
                look={props.look}
                script={isScriptPath(original ?? path)}
                document={isDocumentPath(original ?? path)}
                scriptPage={props.scriptPage}
                documentPage={props.documentPage}
                label={`${file}, with its differences marked`}
              />
            )}
          </section>
          <div className="change-actions">
            <Button onClick={() => setAsking('keep')}>Keep this one</Button>
            <Button onClick={() => setAsking('trash')}>{props.trashWords.action}</Button>
          </div>
        </div>
      )}
      {asking === 'keep' && (
        <Alert
          title="Keep this version instead?"
          body="It replaces the file it is a copy of. The replaced text is kept in Versions."
          confirmLabel="Keep this one"
          onConfirm={() => {
            setAsking(null);
            void props.onKeepOther(path);
          }}
          onCancel={() => setAsking(null)}
        />
      )}
      {asking === 'trash' && (
        <Alert
          title={props.trashWords.title}
          body={props.trashWords.body}
          confirmLabel={props.trashWords.confirm}
          onConfirm={() => {
            setAsking(null);
            void props.onTrashOther(path);
          }}
          onCancel={() => setAsking(null)}
        />
      )}
    </li>
  );
}
