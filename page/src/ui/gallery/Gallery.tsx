import { useState, type ReactNode } from 'react';
import { Button } from '../controls/Button';
import { FormattingIcon } from '../controls/FormattingIcon';
import { IconButton } from '../controls/IconButton';
import { Capsule, Chip, Meter } from '../controls/labels';
import { PopupButton, PullDownButton, type PopupOption } from '../controls/PopupButton';
import { Segmented } from '../controls/Segmented';
import { Checkbox, Radio, Switch } from '../controls/toggles';
import { AppMarkIcon } from '../icons/app-mark';
import * as Icons from '../icons/icons';
import { Menu, useMenu } from '../menu/Menu';
import type { MenuEntry } from '../menu/types';
import { Alert } from '../sheet/Alert';
import { Sheet } from '../sheet/Sheet';
import { useToast } from '../toast/ToastHost';

function Card({ title, wide, full, children }: { title: string; wide?: boolean; full?: boolean; children: ReactNode }) {
  const cls = ['gallery__card', wide && 'gallery__card--wide', full && 'gallery__card--full'].filter(Boolean).join(' ');
  return (
    <section className={cls} aria-label={title}>
      <h2>{title}</h2>
      {children}
    </section>
  );
}

const Row = ({ children }: { children: ReactNode }) => <div className="gallery__row">{children}</div>;

// A title as a file might hold it: it must show as these characters, never as markup.
const HOSTILE = '<img src=x onerror=alert(1)>';

const FORMATS: PopupOption[] = [
  { value: 'stage-us', label: 'Stage (US)', section: 'Built in' },
  { value: 'stage-uk', label: 'Stage (UK)', section: 'Built in' },
  { value: 'musical', label: 'Musical', section: 'Built in' },
  { value: 'sketch', label: 'Sketch Comedy', section: 'Built in' },
  { value: 'mine', label: 'My House Style', section: 'Yours', hint: 'edited' },
  { value: 'old', label: 'Old Draft Style', section: 'Yours', disabled: true },
];

export function documentMenu(select: (what: string) => void): MenuEntry[] {
  return [
    { kind: 'section', label: 'Script' },
    { id: 'rename', label: 'Rename…', onSelect: () => select('rename') },
    { id: 'duplicate', label: 'Duplicate', shortcut: '⌘D', onSelect: () => select('duplicate') },
    { id: 'export-pdf', label: 'Export PDF…', shortcut: '⌘⇧E', onSelect: () => select('export-pdf') },
    { label: 'Check Spelling as You Type', checked: true, onSelect: () => select('spelling') },
    {
      label: 'Format',
      submenu: [
        { id: 'format:stage-us', label: 'Stage (US)', radio: true, checked: true, onSelect: () => select('format:stage-us') },
        { id: 'format:stage-uk', label: 'Stage (UK)', radio: true, checked: false, onSelect: () => select('format:stage-uk') },
      ],
    },
    { kind: 'sep' },
    { label: 'Show Comments', shortcut: '⌘⌥C', onSelect: () => select('comments') },
    { label: 'Scene Numbers', disabled: true },
    { kind: 'sep' },
    { label: 'Move to the Recycle Bin', shortcut: '⌘⌫', destructive: true, onSelect: () => select('trash') },
    { kind: 'hint', label: 'Kept in the Recycle Bin until you empty it.' },
  ];
}

export function Gallery() {
  const toast = useToast();
  const [segment, setSegment] = useState<string | null>('script');
  const [flags, setFlags] = useState({ strip: true, spell: false, mini: true, progress: true, notes: false });
  const [launch, setLaunch] = useState('plays');
  const [format, setFormat] = useState<string | null>('stage-us');
  const [size, setSize] = useState<string | null>('100');
  const [pane, setPane] = useState({ binder: true, inspector: false });
  const [sheet, setSheet] = useState(false);
  const [alert, setAlert] = useState<null | 'plain' | 'careful'>(null);
  const [chosen, setChosen] = useState('');
  const menu = useMenu();
  const sheetMenu = useMenu();
  const flip = (k: keyof typeof flags) => (v: boolean) => setFlags((f) => ({ ...f, [k]: v }));
  const icons = Object.entries(Icons).filter(([name]) => name.endsWith('Icon'));

  return (
    <main className="gallery" data-kit-gallery="">
      <header className="gallery__head">
        <AppMarkIcon size={32} />
        <h1>Interface kit</h1>
        <span className="gallery__note" data-testid="chosen">{chosen}</span>
      </header>
      <div className="gallery__grid">
        <Card title="Buttons" wide>
          {(['regular', 'small', 'mini'] as const).map((s) => (
            <Row key={s}>
              <Button size={s}>Cancel</Button>
              <Button size={s} treatment="primary">Export</Button>
              <Button size={s} treatment="borderless">Show in Folder</Button>
              <Button size={s} treatment="destructive">Discard Changes</Button>
              <Button size={s} disabled>Disabled</Button>
            </Row>
          ))}
        </Card>
        <Card title="Icon buttons">
          <Row>
            <IconButton label="Show Binder" on={pane.binder} neutral onClick={() => setPane((p) => ({ ...p, binder: !p.binder }))}>
              <Icons.SidebarLeftIcon />
            </IconButton>
            <IconButton label="Show Inspector" on={pane.inspector} neutral onClick={() => setPane((p) => ({ ...p, inspector: !p.inspector }))}>
              <Icons.SidebarRightIcon />
            </IconButton>
            <IconButton label="Split Side by Side"><Icons.SplitIcon /></IconButton>
            <IconButton label="Comments" on>
              <Icons.CommentIcon />
            </IconButton>
            <IconButton label="Search" size="small"><Icons.SearchIcon /></IconButton>
            <IconButton label="More" size="mini"><Icons.EllipsisIcon /></IconButton>
            <IconButton label="Locked" disabled><Icons.LockIcon /></IconButton>
          </Row>
          <Row>
            <FormattingIcon name="bold" />
            <FormattingIcon name="italic" />
            <FormattingIcon name="underline" />
          </Row>
        </Card>
        <Card title="Segmented">
          <div className="gallery__col">
            <Segmented
              label="View"
              value={segment}
              onChange={setSegment}
              options={[
                { id: 'script', label: 'Script' },
                { id: 'board', label: 'Board' },
                { id: 'outline', label: 'Outline' },
              ]}
            />
            <Segmented
              label="Changes"
              size="small"
              value={null}
              onChange={() => undefined}
              options={[
                { id: 'timeline', label: 'Timeline' },
                { id: 'ledger', label: 'Ledger', badge: 3 },
              ]}
            />
          </div>
        </Card>
        <Card title="Switches and choices">
          <div className="gallery__col">
            <Switch label="Running-time strip" on={flags.strip} onChange={flip('strip')} />
            <Switch label="Check spelling" on={flags.spell} onChange={flip('spell')} />
            <Switch label="Mini switch" mini on={flags.mini} onChange={flip('mini')} />
            <Switch label="Unavailable" on={false} onChange={() => undefined} disabled />
            <Checkbox label="Show progress" on={flags.progress} onChange={flip('progress')} />
            <Checkbox label="Include notes" on={flags.notes} onChange={flip('notes')} />
            <Radio label="Open the Plays screen" on={launch === 'plays'} onChange={() => setLaunch('plays')} />
            <Radio label="Open the last play" on={launch === 'last'} onChange={() => setLaunch('last')} />
          </div>
        </Card>
        <Card title="Popup and pull-down buttons">
          <div className="gallery__col">
            <Row>
              <PopupButton label="Format" menuId="format" options={FORMATS} value={format} onChange={setFormat} width={160} />
              <PopupButton
                label="Text size"
                size="mini"
                options={['100', '125', '150'].map((v) => ({ value: v, label: `${v} %` }))}
                value={size}
                onChange={setSize}
              />
            </Row>
            <Row>
              <PopupButton label="Language" flat options={[{ value: 'en-US', label: 'English (US)' }, { value: 'en-GB', label: 'English (UK)' }]} value="en-US" onChange={() => undefined} />
            </Row>
            <Row>
              <PullDownButton label="Export" treatment="primary" size="small" onPrimary={() => setChosen('export')} entries={documentMenu(setChosen)} />
              <PullDownButton label="New" size="small" entries={documentMenu(setChosen)} />
            </Row>
          </div>
        </Card>
        <Card title="Labels and meters">
          <Row>
            <Chip kind="warn" dot>Changed elsewhere</Chip>
            <Chip kind="ok">Saved</Chip>
            <Chip kind="bad">Not saved</Chip>
            <Chip>Draft</Chip>
            <Chip tiny kind="warn">2</Chip>
          </Row>
          <Row>
            <Capsule kind="author">Ana</Capsule>
            <Capsule kind="todo">To do</Capsule>
            <Capsule kind="cast">HAMLET</Capsule>
            <Capsule kind="dashed">New status</Capsule>
          </Row>
          <Row>
            <Meter value={0.2} />
            <Meter value={0.65} />
            <Meter value={1.7} width={80} />
          </Row>
        </Card>
        <Card title="Menus, sheets, alerts and toasts" wide>
          <Row>
            <Button onClick={(e) => menu.openFrom(e.currentTarget)}>Document Menu</Button>
            <Button onClick={() => setSheet(true)}>Open Sheet…</Button>
            <Button onClick={() => setAlert('plain')}>Revert…</Button>
            <Button onClick={() => setAlert('careful')}>Quit…</Button>
            <Button
              onClick={() =>
                toast({ kind: 'trash', title: '“Act One.fountain” moved to the Recycle Bin', action: { label: 'Undo', run: () => setChosen('undo') } })
              }
            >
              Trash Toast
            </Button>
            <Button onClick={() => toast({ kind: 'ok', title: 'Exported', detail: '“Hamlet.pdf” is in your Documents folder.' })}>
              Saved Toast
            </Button>
            <Button onClick={() => toast({ kind: 'error', title: HOSTILE, detail: HOSTILE })}>Odd Title</Button>
          </Row>
          <p className="gallery__note">Every shortcut is written as this system writes it; rows keep their ids for the guide.</p>
        </Card>
        <Card title="Icons" full>
          <div className="gallery__marks">
          <div className="gallery__icons">
            {icons.map(([name, Icon]) => (
              <span key={name} className="gallery__icon" title={name}>
                <Icon size={16} />
              </span>
            ))}
          </div>
            <AppMarkIcon size={64} />
            <AppMarkIcon size={52} />
            <AppMarkIcon size={24} />
          </div>
        </Card>
      </div>

      {menu.anchor ? <Menu anchor={menu.anchor} entries={documentMenu(setChosen)} onClose={menu.close} label="Document" width={220} /> : null}
      {sheet ? (
        <Sheet
          title="Export"
          subtitle={`“${HOSTILE}”`}
          width={460}
          onClose={() => setSheet(false)}
          onDefault={() => {
            setChosen('sheet-default');
            setSheet(false);
          }}
          footer={
            <>
              <Button onClick={() => setSheet(false)}>Cancel</Button>
              <Button treatment="primary" onClick={() => setSheet(false)}>Export</Button>
            </>
          }
        >
          <div className="gallery__col">
            <Row>
              <span>Format</span>
              <PopupButton label="Format" menuId="sheet-format" options={FORMATS} value={format} onChange={setFormat} width={180} />
            </Row>
            <Row>
              <input className="gallery__field" aria-label="File name" defaultValue="Hamlet" />
              <Button size="small" onClick={(e) => sheetMenu.openFrom(e.currentTarget)}>More…</Button>
            </Row>
            <Switch label="Include the title page" on={flags.strip} onChange={flip('strip')} />
          </div>
          {sheetMenu.anchor ? (
            <Menu anchor={sheetMenu.anchor} entries={documentMenu(setChosen)} onClose={sheetMenu.close} label="More" />
          ) : null}
        </Sheet>
      ) : null}
      {alert ? (
        <Alert
          title={alert === 'careful' ? 'Quit and lose unsaved words?' : `Revert “${HOSTILE}”?`}
          body={alert === 'careful' ? 'One script could not be kept anywhere.' : 'The script goes back to the version kept at 10:42.'}
          confirmLabel={alert === 'careful' ? 'Quit Anyway' : 'Revert'}
          cancelLabel={alert === 'careful' ? 'Don’t Quit' : 'Cancel'}
          destructive={alert === 'careful'}
          cancelIsDefault={alert === 'careful'}
          onConfirm={() => {
            setChosen(`${alert}-confirm`);
            setAlert(null);
          }}
          onCancel={() => {
            setChosen(`${alert}-cancel`);
            setAlert(null);
          }}
        />
      ) : null}
    </main>
  );
}
