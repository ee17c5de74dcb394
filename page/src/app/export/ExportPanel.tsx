// The export panel: the page range, the front sheets, the anonymous copy, the
// language and the file type, over a rail and a preview of exactly the sheets
// that will go out.
import { useCallback, useEffect, useId, useMemo, useRef, useState } from 'react';
import type { FormatSpec } from '../../format/types';
import type { FrontMatterPage } from '../../layout/front-matter';
import type { LayoutResult } from '../../layout/paginate';
import {
  defaultFrontSheets,
  formatPageRange,
  FRONT_SHEET_LABEL,
  frontKindsOf,
  parsePageRange,
  planSheets,
  resolveFocus,
  type FrontSheet,
  type PlannedSheet,
} from '../../pdf/plan';
import { sheetList, sheetsNaming } from '../../pdf/sides';
import type { ExportFileType } from '../../pdf/job';
import { announce, useAnnouncedStatus } from '../../ui/announce/announce';
import { Button } from '../../ui/controls/Button';
import { PopupButton, type PopupOption } from '../../ui/controls/PopupButton';
import { TextField } from '../../ui/controls/TextField';
import { Checkbox } from '../../ui/controls/toggles';
import { Sheet } from '../../ui/sheet/Sheet';
import { canonicalLanguage, languageHelp } from '../../workspace/play-file';
import { CLOSED_EXPORT, publishExportFacts, tutorialActions } from '../../tutorial/export-facts';
import { EXPORT_TYPE_LABEL, WORD_PROCESSOR_HINT, type ExportAction } from './words';
import { PreviewScroller, Rail } from '../parts/sheet-preview';
import './export.css';

export interface ExportPanelProps {
  scriptTitle: string;
  spec: FormatSpec;
  layout: LayoutResult;
  frontPages: FrontMatterPage[];
  frontChoice: FrontSheet[] | null;
  onFrontChoice: (kinds: FrontSheet[]) => void;
  characters: string[];
  sidesFor: string | null;
  onSidesFor: (name: string | null) => void;
  anonymous: boolean;
  onAnonymous: (on: boolean) => void;
  identity: string[];
  fileType: ExportFileType;
  initialType?: ExportFileType;
  onFileType: (type: ExportFileType) => void;
  action: ExportAction;
  busy: ExportAction | null;
  language: string;
  languageError: string | null;
  onExport: (choice: { pages: number[] | null; front: FrontSheet[]; language: string; action: ExportAction }) => void;
  onClose: () => void;
}

const WHOLE = '\u0000whole';

export function ExportPanel(props: ExportPanelProps) {
  const { spec, layout, frontPages, frontChoice, onFrontChoice, characters, sidesFor, anonymous, identity, fileType, action, busy } = props;
  const [range, setRange] = useState('');
  const [language, setLanguage] = useState(props.language);
  const [focusKey, setFocusKey] = useState<string | null>(null);
  const [jump, setJump] = useState(0);
  const [note, setNote] = useState<string | null>(null);
  const summaryId = useId();
  const anonymousId = useId();
  const languageId = useId();
  const rangeField = useRef<HTMLInputElement>(null);
  const printing = action === 'print';
  const verb = printing ? 'print' : 'export';

  const total = layout.pages.length;
  const selection = useMemo(() => parsePageRange(range, total), [range, total]);
  const canonical = canonicalLanguage(language);
  const available = useMemo(() => frontKindsOf(frontPages), [frontPages]);
  const startsAtPageOne = selection.all || selection.pages.includes(1);
  const chosenKinds = useMemo(
    () => (frontChoice ?? defaultFrontSheets(available, { sides: sidesFor !== null, startsAtPageOne })).filter((k) => available.includes(k)),
    [frontChoice, available, sidesFor, startsAtPageOne],
  );
  const plan = useMemo(
    () => planSheets({ front: frontPages, layout, frontKinds: chosenKinds, pages: selection.error ? null : selection.pages }),
    [frontPages, layout, chosenKinds, selection],
  );
  const chosenKeys = useMemo(() => new Set(plan.chosen.map((s) => s.key)), [plan]);
  const focused = resolveFocus(plan, focusKey);

  useEffect(() => setNote(null), [plan, focusKey]);
  useEffect(() => rangeField.current?.focus(), []);

  const jumpTo = useCallback((key: string | null) => {
    setFocusKey(key);
    setJump((j) => j + 1);
  }, []);

  // The anonymous help, and where the name still stands.
  const naming = anonymous ? sheetsNaming(plan.chosen, identity) : [];
  const anonymousHelp = !anonymous
    ? 'For a blind reading: no name or contact details.'
    : naming.length
      ? `Your name or contact details are still on ${sheetList(naming)}.`
      : 'No name or contact details on any page, or in the file.';
  useAnnouncedStatus(anonymous && naming.length ? anonymousHelp : '');

  const languageHelpText = props.languageError ?? (canonical === null ? 'Enter a language code, such as en-US or fr.' : languageHelp(canonical));
  useAnnouncedStatus(props.languageError ?? (canonical === null ? languageHelpText : ''));

  const summary =
    total === 0
      ? ''
      : selection.error
        ? selection.error
        : selection.all
          ? `The whole ${sidesFor ? 'part' : 'script'} \u2014 ${total} ${total === 1 ? 'page' : 'pages'}`
          : `${selection.pages.length} of ${total} pages`;
  useAnnouncedStatus(summary);

  // The tutorial coach reads what the sheet shows, and may drive it for a demonstration.
  const rangeBlank = range.trim() === '';
  const facts = {
    open: true,
    range: !rangeBlank && !selection.error,
    rangeError: !rangeBlank && !!selection.error,
    opening: frontChoice !== null,
    preview: plan.chosen.length > 0,
  };
  useEffect(() => publishExportFacts(facts), [facts.range, facts.rangeError, facts.opening, facts.preview]);
  useEffect(() => () => publishExportFacts(CLOSED_EXPORT), []);
  const demo = useRef({ available, chosenKinds, onFrontChoice });
  demo.current = { available, chosenKinds, onFrontChoice };
  useEffect(() => {
    const actions: [string, () => void][] = [
      [
        'export-range',
        () => {
          setRange('1');
          jumpTo(null);
        },
      ],
      [
        'export-opening',
        () => {
          const { available: kinds, chosenKinds: chosen, onFrontChoice: choose } = demo.current;
          const on = !chosen.includes('title');
          choose(kinds.filter((k) => (k === 'title' ? on : chosen.includes(k))));
        },
      ],
      ['export-preview', () => undefined],
    ];
    for (const [id, run] of actions) tutorialActions.set(id, run);
    return () => {
      for (const [id, run] of actions) if (tutorialActions.get(id) === run) tutorialActions.delete(id);
    };
  }, [jumpTo]);

  const ready = canonical !== null && !selection.error && selection.pages.length > 0 && busy === null;
  const go = (how: ExportAction) => {
    if (!ready) return;
    props.onExport({ pages: selection.all ? null : selection.pages, front: chosenKinds, language: canonical!, action: how });
  };

  const toggleSheet = (sheet: PlannedSheet) => {
    if (sheet.kind === 'front') {
      const kind = sheet.front.kind;
      const on = !chosenKinds.includes(kind);
      onFrontChoice(available.filter((k) => (k === kind ? on : chosenKinds.includes(k))));
      if (on) jumpTo(plan.all.find((s) => s.kind === 'front' && s.front.kind === kind)?.key ?? null);
      return;
    }
    const n = sheet.page.pageNumber;
    const pages = selection.error ? [] : selection.pages;
    const on = !pages.includes(n);
    setRange(formatPageRange(on ? [...pages, n] : pages.filter((p) => p !== n), total));
    if (on) jumpTo(sheet.key);
  };
  const toggleKind = (kind: FrontSheet) => {
    const on = !chosenKinds.includes(kind);
    onFrontChoice(available.filter((k) => (k === kind ? on : chosenKinds.includes(k))));
    if (on) jumpTo(plan.all.find((s) => s.kind === 'front' && s.front.kind === kind)?.key ?? null);
  };
  const look = (sheet: PlannedSheet) => {
    if (chosenKeys.has(sheet.key)) jumpTo(sheet.key);
    else {
      setNote(`${sheet.label} is left out \u2014 tick its box to include it.`);
    }
  };

  const changeType = (t: ExportFileType) => {
    props.onFileType(t);
    if (t !== fileType && t !== 'pdf') announce(WORD_PROCESSOR_HINT);
  };

  const typeOptions: PopupOption<ExportFileType>[] = [
    { value: 'pdf', label: 'PDF' },
    { value: 'docx', label: '.docx', section: 'For a word processor' },
    { value: 'odt', label: '.odt', section: 'For a word processor' },
  ];
  const partOptions: PopupOption<string>[] = [
    { value: WHOLE, label: 'Whole Script', text: 'Whole Script' },
    ...characters.map((c) => ({ value: c, label: c, section: 'Sides \u2014 heaviest part first' })),
  ];

  const hint =
    fileType !== 'pdf' && !printing
      ? WORD_PROCESSOR_HINT
      : sidesFor
        ? `${sidesFor}'s speeches, each after the line that cues it (in italics), and the scene headings. Sides number their own pages.`
        : (
            <>
              {/* A range never breaks at its dash: "7–" at a line's end reads as an open range. */}
              Pages keep their own numbers {'\u2014'} <span className="export-hint__range">7{'\u2013'}10</span> prints as <span className="export-hint__range">7{'\u2013'}10</span>.
            </>
          );

  const title = printing ? 'Print' : `Export ${EXPORT_TYPE_LABEL[fileType]}`;
  const exportButton = (
    <Button key="export" treatment={printing ? 'default' : 'primary'} disabled={!ready} onClick={() => go('export')}>
      {busy === 'export' ? 'Exporting\u2026' : `Export ${EXPORT_TYPE_LABEL[fileType]}\u2026`}
    </Button>
  );
  const printButton = (
    <Button key="print" treatment={printing ? 'primary' : 'default'} disabled={!ready} onClick={() => go('print')}>
      {busy === 'print' ? 'Preparing\u2026' : 'Print\u2026'}
    </Button>
  );

  const head = (
    <div className="export-head">
      <span className="export-head__spacer" />
      <span className="export-head__label">File type</span>
      <PopupButton label={'File type \u2014 what the export writes'} options={typeOptions} value={fileType} onChange={changeType} menuWidth={220} disabled={busy !== null} />
      {characters.length > 0 ? (
        <>
          <span className="export-head__label">Part</span>
          <PopupButton
            label={`Part \u2014 what to ${verb}`}
            options={partOptions}
            value={sidesFor ?? WHOLE}
            onChange={(v) => props.onSidesFor(v === WHOLE ? null : v)}
            menuWidth={240}
          />
        </>
      ) : null}
      <label className="export-head__label" htmlFor={`${summaryId}-pages`}>
        Pages
      </label>
      <TextField
        id={`${summaryId}-pages`}
        ref={rangeField}
        mono
        className="export-range"
        data-tutorial="export-range"
        placeholder="All pages"
        aria-label={printing ? 'Pages to print' : 'Pages to export'}
        invalid={!!selection.error}
        aria-describedby={summaryId}
        value={range}
        onChange={(e) => {
          setRange(e.target.value);
          jumpTo(null);
        }}
      />
      <span id={summaryId} className={selection.error ? 'export-summary is-error' : 'export-summary'}>
        {summary}
      </span>
      {!selection.all && !selection.error ? (
        <Button treatment="borderless" size="small" onClick={() => setRange('')}>
          All Pages
        </Button>
      ) : null}
    </div>
  );

  const footer = (
    <div className="export-footer">
      <div className="export-footer__group" data-tutorial="export-opening">
        <span className="export-footer__label">Include</span>
        {available.length === 0 ? (
          <span className="export-hint">No title page yet — add one from the document menu.</span>
        ) : (
          available.map((kind) => {
            const sheets = frontPages.filter((p) => p.kind === kind).length;
            return (
              <Checkbox
                key={kind}
                on={chosenKinds.includes(kind)}
                onChange={() => toggleKind(kind)}
                label={`${FRONT_SHEET_LABEL[kind]}${sheets > 1 ? ` (${sheets} sheets)` : ''}`}
              />
            );
          })
        )}
      </div>
      <div className="export-footer__group">
        <Checkbox on={anonymous} onChange={props.onAnonymous} label="Anonymous copy" describedBy={anonymousId} disabled={busy !== null} />
        <span id={anonymousId} className={anonymous && naming.length ? 'export-hint is-warning' : 'export-hint'}>
          {anonymousHelp}
        </span>
      </div>
      <div className="export-footer__group">
        <label className="export-footer__label" htmlFor={languageId}>
          Language
        </label>
        <TextField
          id={languageId}
          mono
          className="export-language"
          aria-label="Play language"
          maxLength={100}
          invalid={canonical === null}
          aria-describedby={`${languageId}-help`}
          disabled={busy !== null}
          value={language}
          onChange={(e) => setLanguage(e.target.value)}
        />
        <span id={`${languageId}-help`} className={props.languageError || canonical === null ? 'export-hint is-error' : 'export-hint'}>
          {languageHelpText}
        </span>
      </div>
      <span className="export-hint export-footer__hint">{hint}</span>
      <div className="export-footer__buttons">
        <Button onClick={props.onClose}>Cancel</Button>
        {printing ? [exportButton, printButton] : [printButton, exportButton]}
      </div>
    </div>
  );

  return (
    <Sheet title={title} subtitle={props.scriptTitle} head={head} footer={footer} width={960} height={640} onClose={props.onClose} onDefault={() => go(action)}>
      {total === 0 ? (
        <p className="export-empty">This script has no pages yet — write a line first.</p>
      ) : (
        <div className="export-body" data-tutorial="export-preview">
          <Rail sheets={plan.all} chosenKeys={chosenKeys} focusedKey={plan.chosen[focused]?.key ?? null} spec={spec} onLook={look} onToggle={toggleSheet} />
          <PreviewScroller
            sheets={plan.chosen}
            spec={spec}
            focused={focused}
            jump={jump}
            note={note}
            empty={`Nothing to ${verb} until the page range above can be read.`}
            label={`Preview of what will ${verb}`}
            onScrolledTo={(i) => setFocusKey(plan.chosen[i]?.key ?? null)}
            onGoTo={(i) => plan.chosen[i] && jumpTo(plan.chosen[i]!.key)}
          />
        </div>
      )}
    </Sheet>
  );
}
