// The sheet every import passes through: it reads the queued files one at a time, shows what
// each will become, and only on an explicit Create or Add hands the words and a copy of the
// original to the workspace. The writing behind it stays where it is until then.
import { useCallback, useEffect, useId, useRef, useState, type DragEvent } from 'react';
import { draftScript, guidance, IMPORT_ACCEPT, looksLikeScript, MAX_DOCUMENT_BYTES, readTextDraft, TOO_LARGE, type TextDraft } from '../../import/draft';
import { bytesToBase64 } from '../../storage/base64';
import type { KeptFile } from '../../workspace/discovery';
import { announce } from '../../ui/announce/announce';
import { Button } from '../../ui/controls/Button';
import { PopupButton } from '../../ui/controls/PopupButton';
import { TextField } from '../../ui/controls/TextField';
import { Sheet } from '../../ui/sheet/Sheet';
import { MAX_IMPORT_FILES, sourceName, type ImportRequest, type ImportSource } from './queue';
import './import.css';

export type AddAs = 'script' | 'document';

export interface ImportPanelProps {
  request: ImportRequest;
  /** The Plays folder's path, shown when a new play is made. */
  destination: string;
  onClose: () => void;
  onCreate: (title: string, script: string, original: KeptFile) => Promise<boolean>;
  /** Only for an import into the open play. */
  onAdd?: (addAs: AddAs, title: string, content: string, original: KeptFile) => Promise<boolean>;
  /** Reads a path opened from outside; a file the page was given reads itself. */
  readPath: (path: string) => Promise<Uint8Array>;
}

interface Loaded {
  draft: TextDraft;
  bytes: Uint8Array;
}

async function bytesOf(source: ImportSource, readPath: (path: string) => Promise<Uint8Array>): Promise<Uint8Array> {
  // A kind the import only explains is never read.
  const guide = guidance(sourceName(source));
  if (guide) throw new Error(guide);
  if (typeof source === 'string') return readPath(source);
  // Refused before its bytes are read.
  if (source.size > MAX_DOCUMENT_BYTES) throw new Error(TOO_LARGE);
  return new Uint8Array(await source.arrayBuffer());
}

const message = (e: unknown) => (e instanceof Error && e.message ? e.message : 'This document could not be read.');

export function ImportPanel({ request, destination, onClose, onCreate, onAdd, readPath }: ImportPanelProps) {
  const intoPlay = request.play !== undefined && !!onAdd;
  const [queue, setQueue] = useState<ImportSource[]>(request.sources);
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [title, setTitle] = useState('');
  const [addAs, setAddAs] = useState<AddAs>('script');
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [made, setMade] = useState(0);
  const busy = useRef(false);
  const chooser = useRef<HTMLInputElement>(null);
  const titleField = useRef<HTMLInputElement>(null);
  const ids = useId();
  const head = queue[0] ?? null;
  const headName = head ? sourceName(head) : null;

  // Each new head of the queue is read afresh; a read overtaken by another file or by closing never reports.
  useEffect(() => {
    setLoaded(null);
    setError(null);
    if (!head) return;
    let live = true;
    setLoading(true);
    (async () => {
      try {
        const bytes = await bytesOf(head, readPath);
        const draft = readTextDraft(sourceName(head), bytes);
        if (!live) return;
        setLoaded({ draft, bytes });
        setTitle(draft.title);
        setAddAs(looksLikeScript(draft) ? 'script' : 'document');
        announce(`${draft.name} is ready to review. ${draft.paragraphs.length} paragraphs. Nothing has been imported yet.`);
      } catch (e) {
        if (live) setError(message(e));
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
  }, [head, readPath]);

  useEffect(() => {
    if (loaded) titleField.current?.focus();
  }, [loaded]);

  const take = useCallback((files: File[]) => {
    if (busy.current || files.length === 0) return;
    if (files.length > MAX_IMPORT_FILES) {
      setError(`Choose up to ${MAX_IMPORT_FILES} files at a time. Each becomes its own play.`);
      return;
    }
    setMade(0);
    setQueue(files);
  }, []);

  const close = () => {
    if (busy.current) return;
    onClose();
  };

  const next = () => setQueue((q) => q.slice(1));

  const create = async () => {
    if (busy.current || !loaded || title.trim() === '') return;
    busy.current = true;
    setSaving(true);
    setError(null);
    const name = title.trim();
    const { draft, bytes } = loaded;
    const original: KeptFile = { name: draft.name, base64: bytesToBase64(bytes) };
    const asDocument = intoPlay && addAs === 'document';
    const content = asDocument ? draft.paragraphs.join('\n\n') + '\n' : draftScript(draft);
    try {
      const ok = intoPlay ? await onAdd!(addAs, name, content, original) : await onCreate(name, content, original);
      if (!ok) {
        setError(
          intoPlay
            ? `“${name}” could not be added to ${request.play}. Your review is still here. Check the app’s message before trying again; the original may already be in the play's Originals folder.`
            : 'The play could not be created or opened. Your review is still here. Check the app’s save message before trying again; an incomplete folder may remain in your Plays folder.',
        );
        return;
      }
      announce(
        intoPlay
          ? `“${name}” was added to ${request.play} as ${asDocument ? 'a document' : 'a script'}. The original is in its Originals folder.`
          : `“${name}” was imported. The original is in its Originals folder.`,
      );
      if (queue.length > 1) {
        setMade((m) => m + 1);
        next();
      } else {
        busy.current = false;
        onClose();
      }
    } catch (e) {
      setError(message(e));
    } finally {
      busy.current = false;
      setSaving(false);
    }
  };

  const onDrop = (e: DragEvent) => {
    if (loaded || saving || !e.dataTransfer.types.includes('Files')) return;
    e.preventDefault();
    take([...e.dataTransfer.files]);
  };

  const what = asDocumentWords(intoPlay, addAs);
  const note =
    (made > 0 ? `${made} imported. ` : '') +
    (!loaded ? 'Files are read on your device.' : intoPlay ? `Adds ${what} to ${request.play}. Keeps a copy of the original.` : 'Creates a new play. Keeps a copy of the original.');
  const primary = intoPlay ? (saving ? 'Adding…' : addAs === 'script' ? 'Add Script' : 'Add Document') : saving ? 'Creating Play…' : 'Create New Play';
  const subtitle = loaded
    ? [loaded.draft.name, loaded.draft.format].join(' · ') + (queue.length > 1 ? ` · ${queue.length} files remaining` : '')
    : intoPlay
      ? `Review your draft before adding it to ${request.play}.`
      : 'Review your draft before creating a play.';
  const fieldLabel = !intoPlay ? 'New play name' : addAs === 'script' ? 'New script name' : 'Document name';

  const footer = (
    <>
      <span className="import-note">{note}</span>
      <span className="sheet__spacer" />
      <Button onClick={close} disabled={saving}>
        {made > 0 ? 'Done' : 'Cancel'}
      </Button>
      {queue.length > 1 ? (
        <Button onClick={next} disabled={saving}>
          Skip This File
        </Button>
      ) : null}
      <Button treatment="primary" disabled={saving || !loaded || title.trim() === ''} onClick={() => void create()}>
        {primary}
      </Button>
    </>
  );

  return (
    <Sheet title={loaded ? 'Review Your Draft' : 'Import a Draft'} subtitle={subtitle} width={720} onClose={close} footer={footer}>
      <div className="import-body" data-testid="import-panel" onDragOver={(e) => !loaded && !saving && e.dataTransfer.types.includes('Files') && e.preventDefault()} onDrop={onDrop}>
        <input
          ref={chooser}
          type="file"
          multiple
          hidden
          accept={IMPORT_ACCEPT}
          aria-label="Choose drafts to import"
          onChange={(e) => {
            const files = [...(e.currentTarget.files ?? [])];
            e.currentTarget.value = '';
            take(files);
          }}
        />
        {error ? (
          <div className="import-alert" role="alert">
            <strong>{headName ? `About “${headName}”` : 'Import needs attention'}</strong>
            <p>{error}</p>
          </div>
        ) : null}
        {loading ? (
          <div className="import-status" role="status">
            <strong>{`Reading ${headName ?? 'your draft'}…`}</strong>
            <p>Preparing the text and checking its structure. You can cancel at any time.</p>
          </div>
        ) : loaded ? (
          <div className="import-review">
            <label className="import-review__label" htmlFor={`${ids}-title`}>
              {fieldLabel}
            </label>
            <TextField
              id={`${ids}-title`}
              ref={titleField}
              size="regular"
              className="import-review__title"
              maxLength={120}
              disabled={saving}
              value={title}
              onChange={(e) => setTitle(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') void create();
              }}
            />
            {intoPlay ? (
              <div className="import-review__where">
                <span>{`In ${request.play}${request.folder ? ` › ${request.folder}` : ''}`}</span>
                <PopupButton
                  label="Add as"
                  value={addAs}
                  disabled={saving}
                  onChange={setAddAs}
                  options={[
                    { value: 'script', label: 'New Script' },
                    { value: 'document', label: 'Binder Document' },
                  ]}
                />
              </div>
            ) : (
              <div className="import-review__where">
                <span>In your Plays folder</span>
                <span className="import-review__path" title={destination}>
                  {destination}
                </span>
              </div>
            )}
            <p className="import-review__summary" role="status">{`${loaded.draft.paragraphs.length} paragraphs`}</p>
            <Button size="small" disabled={saving} onClick={() => chooser.current?.click()}>
              Choose Different Files…
            </Button>
          </div>
        ) : (
          <div className="import-chooser">
            <strong>Choose a draft to bring in</strong>
            <p>Drop your file here, or choose it below. The original stays untouched.</p>
            <Button treatment="primary" onClick={() => chooser.current?.click()}>
              Choose Files…
            </Button>
            <p className="import-hint">Word (.docx), Pages, OpenDocument (.odt), RTF, text, Markdown, Fountain and Final Draft.</p>
            <p className="import-hint">Bringing several drafts? Choose them together and review each before it becomes a separate play.</p>
          </div>
        )}
      </div>
    </Sheet>
  );
}

function asDocumentWords(intoPlay: boolean, addAs: AddAs): string {
  return intoPlay && addAs === 'document' ? 'a document' : 'a script';
}
