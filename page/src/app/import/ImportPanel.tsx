// The sheet every import passes through: it reads the queued files one at a time off the page's
// thread, shows every paragraph with the element it will become, lets the writer correct lines
// and whole source styles, and only on an explicit Create or Add hands the words and a copy of
// the original to the workspace. The writing behind it stays where it is until then.
import { useCallback, useEffect, useId, useMemo, useRef, useState, type DragEvent, type ReactNode } from 'react';
import { documentMarkdown, hasUnderline, headingLevel, looksLikeScript } from '../../import/document-markdown';
import { documentTitle, makeScript, reviewLines } from '../../import/classify';
import { guidance, IMPORT_ACCEPT, isPagesName, SOURCE_GUIDES } from '../../import/files';
import { isAbort } from '../../import/analyze';
import { ELEMENTS, elementLabel, EMPTY_CORRECTIONS, paragraphText, type Corrections, type Element, type ImportDocument, type Reading, type ReviewLine } from '../../import/model';
import { zipPackage } from '../../import/pages';
import type { InlineNode } from '../../fountain/document';
import { bytesToBase64 } from '../../storage/base64';
import { DOCUMENT_SIZE_MESSAGE, MAX_DOCUMENT_BYTES } from '../../storage/read-limit';
import type { KeptFile } from '../../workspace/discovery';
import { announce } from '../../ui/announce/announce';
import { Button } from '../../ui/controls/Button';
import { PopupButton } from '../../ui/controls/PopupButton';
import { TextField } from '../../ui/controls/TextField';
import { Checkbox } from '../../ui/controls/toggles';
import { Sheet } from '../../ui/sheet/Sheet';
import { MAX_IMPORT_FILES, sourceName, type ImportRequest, type ImportSource } from './queue';
import { sheetReader, type DraftReader, type ReadDraft } from './reader';
import './import.css';

export type AddAs = 'script' | 'document';

export interface PackageBytes {
  path: string;
  bytes: Uint8Array;
}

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
  /** A package-form document opened from outside, as its files; null for a plain file. */
  readPackage?: (path: string) => Promise<PackageBytes[] | null>;
  /** Where drafts are read; a worker of their own unless a test says otherwise. */
  read?: ReadDraft;
}

interface Loaded {
  doc: ImportDocument;
  bytes: Uint8Array;
}

const PAGE_SIZE = 50;
const message = (e: unknown) => (e instanceof Error && e.message ? e.message : 'This document could not be read.');
const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
const lower = (s: string) => s.toLocaleLowerCase();

async function bytesOf(source: ImportSource, readPath: ImportPanelProps['readPath'], readPackage: ImportPanelProps['readPackage']): Promise<{ name: string; bytes: Uint8Array }> {
  const name = sourceName(source);
  // A kind the import only explains is never read.
  const guide = guidance(name);
  if (guide) throw new Error(guide);
  if (typeof source === 'string') {
    if (isPagesName(name) && readPackage) {
      const files = await readPackage(source);
      if (files) return zipPackage(name, files);
    }
    return { name, bytes: await readPath(source) };
  }
  // Refused before its bytes are read.
  if (source.size > MAX_DOCUMENT_BYTES) throw new Error(DOCUMENT_SIZE_MESSAGE);
  return { name, bytes: new Uint8Array(await source.arrayBuffer()) };
}

function Words({ content, pageBreak }: { content: readonly InlineNode[]; pageBreak?: boolean }) {
  if (pageBreak) return <span className="import-line__break">Page break</span>;
  return (
    <>
      {content.map((n, i) => {
        if (n.type !== 'text') return <span key={i}>{`[${paragraphText({ content: n.content ?? [] })}]`}</span>;
        let out: ReactNode = n.text;
        for (const m of n.marks ?? []) out = m.type === 'strong' ? <strong>{out}</strong> : m.type === 'em' ? <em>{out}</em> : <u>{out}</u>;
        return <span key={i}>{out}</span>;
      })}
    </>
  );
}

const BOLD: ReadonlySet<Element> = new Set(['character', 'act', 'scene']);
const ITALIC: ReadonlySet<Element> = new Set(['lyric', 'parenthetical']);

export function ImportPanel({ request, destination, onClose, onCreate, onAdd, readPath, readPackage, read }: ImportPanelProps) {
  // The sheet's own readers, unless a test gives it one; the next is started while the writer chooses.
  const [reader] = useState<DraftReader>(() => (read ? { read, warm: () => {}, close: () => {} } : sheetReader()));
  useEffect(() => {
    reader.warm();
    return () => reader.close();
  }, [reader]);
  const intoPlay = request.play !== undefined && !!onAdd;
  const [queue, setQueue] = useState<ImportSource[]>(request.sources);
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [title, setTitle] = useState('');
  const [reading, setReading] = useState<Reading>('detect');
  const [corrections, setCorrections] = useState<Corrections>(EMPTY_CORRECTIONS);
  const [addAs, setAddAs] = useState<AddAs>('script');
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState(0);
  const [reviewOnly, setReviewOnly] = useState(false);
  const [page, setPage] = useState(0);
  const [search, setSearch] = useState('');
  const [made, setMade] = useState(0);
  const [guide, setGuide] = useState('Pages');
  const busy = useRef(false);
  const load = useRef<AbortController | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const titleField = useRef<HTMLInputElement>(null);
  const ids = useId();
  const head = queue[0] ?? null;
  const headName = head ? sourceName(head) : null;
  const readRef = useRef({ read: reader.read, readPath, readPackage });
  readRef.current = { read: reader.read, readPath, readPackage };

  // Each new head of the queue is read afresh; a read overtaken by another file or by closing never reports.
  useEffect(() => {
    const control = new AbortController();
    load.current = control;
    const { signal } = control;
    setLoaded(null);
    setError(null);
    setCorrections(EMPTY_CORRECTIONS);
    setReading('detect');
    setSelected(0);
    setPage(0);
    setSearch('');
    setReviewOnly(false);
    if (!head) {
      setLoading(false);
      return;
    }
    setLoading(true);
    (async () => {
      try {
        const { read: readDraft, readPath: byPath, readPackage: byPackage } = readRef.current;
        const { name, bytes } = await bytesOf(head, byPath, byPackage);
        if (signal.aborted) return;
        const doc = await readDraft(name, bytes, signal);
        if (signal.aborted) return;
        setLoaded({ doc, bytes });
        setTitle(documentTitle(doc));
        if (intoPlay) setAddAs(looksLikeScript(doc, reviewLines(doc, 'detect', EMPTY_CORRECTIONS)) ? 'script' : 'document');
        announce(`${doc.name} is ready to review. ${plural(doc.paragraphs.length, 'paragraph', 'paragraphs')}. Nothing has been imported yet.`);
      } catch (e) {
        if (!signal.aborted && !isAbort(e)) setError(message(e));
      } finally {
        if (!signal.aborted) setLoading(false);
        // The reader of the next file, started while this one is reviewed.
        if (!signal.aborted) reader.warm();
      }
    })();
    return () => control.abort();
  }, [head, intoPlay, reader]);

  useEffect(() => {
    if (loaded) titleField.current?.focus();
  }, [loaded]);

  const asDocument = intoPlay && addAs === 'document';
  const doc = loaded?.doc ?? null;
  const lines = useMemo(() => (doc ? reviewLines(doc, reading, corrections) : []), [doc, reading, corrections]);
  const toReview = useMemo(() => lines.filter((l) => l.review).length, [lines]);
  const filtered = useMemo(() => {
    const needle = lower(search);
    const out: number[] = [];
    lines.forEach((l, i) => {
      if (reviewOnly && !asDocument && !l.review) return;
      if (needle && !lower(paragraphText(l)).includes(needle)) return;
      out.push(i);
    });
    return out;
  }, [lines, search, reviewOnly, asDocument]);
  const lastPage = Math.max(0, Math.ceil(filtered.length / PAGE_SIZE) - 1);
  const shownPage = Math.min(page, lastPage);
  const shown = filtered.slice(shownPage * PAGE_SIZE, shownPage * PAGE_SIZE + PAGE_SIZE);
  const current: ReviewLine | undefined = lines[selected];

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
    load.current?.abort();
    onClose();
  };

  const next = () => setQueue((q) => q.slice(1));

  const create = async () => {
    if (busy.current || !loaded || title.trim() === '') return;
    busy.current = true;
    setSaving(true);
    setError(null);
    const name = title.trim();
    const original: KeptFile = { name: loaded.doc.name, base64: bytesToBase64(loaded.bytes) };
    try {
      const content = asDocument ? documentMarkdown(loaded.doc) : makeScript(loaded.doc, name, reading, corrections);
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

  const correctLine = (kind: Element) => setCorrections((c) => ({ ...c, lines: { ...c.lines, [selected]: kind } }));
  const correctStyle = () => {
    if (!current) return;
    setCorrections((c) => ({ ...c, styles: { ...c.styles, [current.style]: current.kind } }));
    announce(`The ${current.style} style now imports as ${current.kind}. Individual corrections take priority.`);
  };
  const resetCorrections = () => {
    setCorrections(EMPTY_CORRECTIONS);
    announce('Import corrections reset.');
  };
  const hasCorrections = Object.keys(corrections.lines).length > 0 || Object.keys(corrections.styles).length > 0;

  const onDrop = (e: DragEvent) => {
    if (loaded || saving || !e.dataTransfer.types.includes('Files')) return;
    e.preventDefault();
    take([...e.dataTransfer.files]);
  };

  const what = asDocument ? 'a document' : 'a script';
  const note =
    (made > 0 ? `${made} imported. ` : '') +
    (!loaded ? 'Files are read on your device.' : intoPlay ? `Adds ${what} to ${request.play}. Keeps a copy of the original.` : 'Creates a new play. Keeps a copy of the original.');
  const primary = intoPlay ? (saving ? 'Adding…' : addAs === 'script' ? 'Add Script' : 'Add Document') : saving ? 'Creating Play…' : 'Create New Play';
  // The queue holds the file on show as well as those after it.
  const subtitle = loaded
    ? [loaded.doc.name, loaded.doc.format].join(' · ') + (queue.length > 1 ? ` · ${plural(queue.length - 1, 'file', 'files')} remaining` : '')
    : intoPlay
      ? `Review your draft before adding it to ${request.play}.`
      : 'Review your draft before creating a play.';
  const fieldLabel = !intoPlay ? 'New play name' : addAs === 'script' ? 'New script name' : 'Document name';
  const chosenGuide = SOURCE_GUIDES.find((g) => g.name === guide) ?? SOURCE_GUIDES[1]!;
  const labelOf = (l: ReviewLine) => (asDocument ? (headingLevel(l) ? `Heading ${headingLevel(l)}` : 'Paragraph') : elementLabel(l.kind));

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

  const summary = doc
    ? [
        plural(doc.paragraphs.length, 'paragraph', 'paragraphs'),
        ...(asDocument
          ? [plural(lines.filter((l) => headingLevel(l) > 0).length, 'heading', 'headings'), 'Headings come from the source’s Title and Heading styles']
          : [
              plural(lines.filter((l) => l.kind === 'scene' || l.kind === 'sceneHeading').length, 'scene heading', 'scene headings'),
              plural(new Set(lines.filter((l) => l.kind === 'character').map((l) => paragraphText(l).trim().toUpperCase())).size, 'character', 'characters'),
              toReview ? `${toReview} inferred or unrecognized` : 'All elements come from the source or your choices',
            ]),
      ].join(' · ')
    : '';

  const sameStyle = current ? lines.filter((l) => l.style === current.style).length : 0;

  return (
    <Sheet title={loaded ? 'Review Your Draft' : 'Import a Draft'} subtitle={subtitle} width={loaded ? 1060 : 720} onClose={close} footer={footer}>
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
        ) : loaded && doc ? (
          <div className="import-review">
            <div className="import-review__top">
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
              <Button size="small" disabled={saving} onClick={() => chooser.current?.click()}>
                Choose Different Files…
              </Button>
            </div>
            <p className="import-review__summary" role="status" aria-live="polite">
              {summary}
            </p>
            <details className="import-carries">
              <summary>{'What carries across' + (doc.notices.length ? ` · ${plural(doc.notices.length, 'note', 'notes')}` : '')}</summary>
              <p>
                {asDocument
                  ? 'Your words, headings, bold and italic become a page in the binder that you edit like any note.' +
                    (hasUnderline(doc) ? ' Underlined words keep their text; a page has no underline.' : '') +
                    ' Your original file is kept in Originals.'
                  : 'Your words and supported emphasis become an editable script. Vorlandine’s script format determines page layout. Your original file is kept in Originals.'}
              </p>
              {doc.notices.length ? (
                <ul>
                  {doc.notices.map((n) => (
                    <li key={n}>{n}</li>
                  ))}
                </ul>
              ) : null}
            </details>
            <div className="import-tools">
              <TextField
                aria-label="Find text in import"
                placeholder="Find a line…"
                disabled={saving}
                value={search}
                onChange={(e) => {
                  setSearch(e.target.value);
                  setPage(0);
                }}
              />
              {asDocument ? null : (
                <>
                  <Checkbox
                    on={reviewOnly}
                    disabled={saving}
                    label="Inferred or Unrecognized Only"
                    onChange={(on) => {
                      setReviewOnly(on);
                      setPage(0);
                    }}
                  />
                  <PopupButton
                    label="Unstyled text"
                    value={reading}
                    disabled={saving}
                    onChange={setReading}
                    options={[
                      { value: 'detect', label: 'Recognize Script Elements' },
                      { value: 'directions', label: 'Keep as Stage Directions' },
                    ]}
                  />
                </>
              )}
            </div>
            <div className="import-columns">
              <section className="import-preview" aria-labelledby={`${ids}-preview`}>
                <h3 id={`${ids}-preview`}>Reading preview</h3>
                <p className="import-hint">{asDocument ? 'How each paragraph will read in the document.' : 'Choose a paragraph to adjust its element.'}</p>
                <div className="import-lines">
                  {shown.length === 0 ? (
                    <p className="import-hint">{search ? 'No paragraphs match that text.' : 'No inferred or unrecognized paragraphs remain.'}</p>
                  ) : (
                    shown.map((i) => {
                      const l = lines[i]!;
                      const label = labelOf(l);
                      const flagged = !asDocument && l.review;
                      return (
                        <button
                          key={i}
                          type="button"
                          className={`import-line${i === selected ? ' is-selected' : ''}${BOLD.has(l.kind) ? ' is-bold' : ''}${ITALIC.has(l.kind) ? ' is-italic' : ''}`}
                          aria-pressed={i === selected}
                          aria-label={`Paragraph ${i + 1}, ${label}${flagged ? ', inferred or unrecognized' : ''}: ${paragraphText(l)}`}
                          onClick={() => setSelected(i)}
                        >
                          <span className="import-line__number">{i + 1}</span>
                          <span className="import-line__words">
                            <Words content={l.content} pageBreak={l.kind === 'pageBreak'} />
                          </span>
                          <span className="import-line__label">{(flagged ? '? ' : '') + label}</span>
                        </button>
                      );
                    })
                  )}
                </div>
                <div className="import-pager">
                  <Button size="small" disabled={shownPage === 0} onClick={() => setPage(shownPage - 1)}>
                    Previous
                  </Button>
                  <span>{filtered.length ? `${shownPage * PAGE_SIZE + 1}–${shownPage * PAGE_SIZE + shown.length} of ${filtered.length}` : '0 paragraphs'}</span>
                  <Button size="small" disabled={shownPage >= lastPage} onClick={() => setPage(shownPage + 1)}>
                    Next
                  </Button>
                </div>
              </section>
              {current ? (
                <section className="import-detail" aria-labelledby={`${ids}-detail`}>
                  <h3 id={`${ids}-detail`}>{`Paragraph ${selected + 1}`}</h3>
                  {asDocument ? (
                    <>
                      <p>{labelOf(current)}</p>
                      <p className="import-detail__words">
                        <Words content={current.content} pageBreak={current.kind === 'pageBreak'} />
                      </p>
                      <p className="import-hint">{`Source style: ${current.style}`}</p>
                      <p className="import-hint">A document keeps its words as written. Change a heading or anything else once it is in the binder.</p>
                    </>
                  ) : (
                    <>
                      <p className="import-hint">{current.reason}</p>
                      <p className="import-detail__words">
                        <Words content={current.content} pageBreak={current.kind === 'pageBreak'} />
                      </p>
                      <PopupButton
                        label="Element"
                        value={current.kind}
                        disabled={saving}
                        onChange={correctLine}
                        options={ELEMENTS.map((e) => ({ value: e.value, label: e.label }))}
                      />
                      <p className="import-hint">{`Source style: ${current.style}`}</p>
                      <Button size="small" disabled={saving} onClick={correctStyle}>
                        Use for This Source Style
                      </Button>
                      <p className="import-hint">{`Applies to ${plural(sameStyle, 'paragraph', 'paragraphs')}. Individual corrections take priority.`}</p>
                      <Button size="small" treatment="borderless" disabled={saving || !hasCorrections} onClick={resetCorrections}>
                        Reset All Corrections
                      </Button>
                    </>
                  )}
                </section>
              ) : null}
            </div>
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
            <div className="import-guide">
              <strong>Coming from another app?</strong>
              <div className="import-guide__row">
                <PopupButton
                  label="Source App"
                  value={chosenGuide.name}
                  onChange={(v) => {
                    setGuide(v);
                    announce(SOURCE_GUIDES.find((g) => g.name === v)?.text ?? '');
                  }}
                  options={SOURCE_GUIDES.map((g) => ({ value: g.name, label: g.name }))}
                />
                <span className="import-hint">{chosenGuide.file}</span>
              </div>
              <p>{chosenGuide.text}</p>
            </div>
          </div>
        )}
      </div>
    </Sheet>
  );
}
